// Playing strength for people (UCI_LimitStrength, UCI_Elo): how much a level searches, and how it
// chooses among its best root lines. The search stays the full search; a level only gets fewer
// nodes and may play a worse line than the best it found, rarely so when the line is much worse.
#pragma once

#include <cstdint>

struct StrengthLevel {
    int32_t elo;
    int64_t nodes;    // node budget of one move (the first iteration always completes)
    int32_t lines;    // best root lines scored exactly, the candidates of the choice
    int32_t spread;   // centipawns: a line this much worse than the best is e times less likely
    int32_t maxLoss;  // centipawns: a line worse than the best by more is never played
};

inline constexpr int32_t STRENGTH_MIN_ELO = 600;
inline constexpr int32_t STRENGTH_MAX_ELO = 2000;

// The level of a UCI_Elo value, held within the range.
StrengthLevel strengthLevel(int32_t elo);

// The random value of one move: the game's seed mixed with the position's key, so that a game
// played again from the same seed makes the same choices.
uint64_t strengthMoveSeed(uint64_t gameSeed, uint64_t positionKey);
// A new game seed from the clock and a counter (two games started in one millisecond differ).
uint64_t strengthNewGameSeed(int64_t now);

// The node budget of one move: the level's, varied within a factor of two around it. The
// depth a budget completes goes in steps; varied budgets blend neighbouring depths, so that
// strength grows smoothly with the level.
int64_t strengthMoveNodes(const StrengthLevel& level, uint64_t seed);

// The place of the line played among `count` line values, best first.
int strengthChoose(const StrengthLevel& level, const int32_t* values, int count, uint64_t seed);

// Clock time at which a limited level answers a timed search: part of the time the full engine
// would take, so that it neither answers at once nor spends the clock.
int64_t strengthAnswerTime(int64_t startTime, int64_t allotted);
// The latest a limited level may search in a timed game: no extensions, at most twice the
// allotment, never past the hard limit.
int64_t strengthDeadline(int64_t startTime, int64_t allotted, int64_t hardStop);
