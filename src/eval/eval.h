// Static evaluation, from the side to move's point of view.
#pragma once

#include "board/position.h"
#include "eval/pawntable.h"
#include "eval/weights.h"

// The two user settings the evaluation reads, converted from their options before a search.
struct EvalParams {
    int32_t grainBits = 0;         // scores are rounded down to multiples of 2^grainBits
    int32_t kingAttackWeight = 4;  // scale of the king-attack danger
    // Scores computed under other settings are other scores (the evaluation cache asks).
    bool operator==(const EvalParams&) const = default;
};

int evaluate(const Position& pos, PawnTable& pawns, const EvalParams& params);
// The start-up of anything that evaluates: the board's tables (boardInit), the placement values
// and signature weights make sums, and the material tables.
void evalInit();

// Per-term breakdown for the tools: what each term added to each colour's opening and endgame
// scores, in the order the terms run. The search never asks for it.
enum EvalTerm {
    TERM_PLACEMENT,
    TERM_TEMPO,
    TERM_TRAPPED,
    TERM_MATERIAL,
    TERM_PAWNS,
    TERM_PIECES,
    TERM_KING_SAFETY,
    TERM_PASSED_PAWNS,
    TERM_SPACE,
    TERM_COUNT
};

struct EvalTrace {
    int32_t opening[TERM_COUNT][2];
    int32_t endgame[TERM_COUNT][2];
    int32_t phase;
    bool pawnHit;  // the structure came from the pawn hash table (white gets the difference)
    // Per weight, how often white earns it minus how often black does; with the non-linear
    // parts (white minus black) they make up the opening and endgame sums the phase blends.
    // A structure from the pawn hash table is counted again.
    int32_t weightCount[WEIGHT_COUNT];
    Score nonlinear[PART_COUNT];
};

inline constexpr const char* evalTermNames[TERM_COUNT] = {
    "placement", "tempo",       "trapped pieces", "material", "pawns",
    "pieces",    "king safety", "passed pawns",   "space"};

int evaluateTraced(const Position& pos, PawnTable& pawns, const EvalParams& params,
                   EvalTrace& trace);
