// Evaluation internals: the scratch record shared by the terms, the material tables and the
// term routines. Only the evaluation sources and its tests include this.
#pragma once

#include <array>
#include <cstdint>

#include "board/position.h"
#include "eval/eval.h"
#include "eval/pawntable.h"
#include "eval/placement.h"
#include "eval/weights.h"
#include "platform/compiler.h"

struct EvalInfo {
    Bitboard byAll[2];
    Bitboard byPawns[2];
    Bitboard byKnights[2];
    Bitboard byBishops[2];
    Bitboard byRooks[2];
    Bitboard byQueens[2];
    Bitboard byKing[2];
    Bitboard kingZone[2];  // king neighbourhood widened one rank towards the opponent
    Bitboard kingNear[2];
    Bitboard pawnSpan[2];  // squares the pawns attack now or after advancing
    Bitboard pawnSet[2];
    int32_t opening[2];
    int32_t endgame[2];
    // Attacks on that colour's king, packed so that one addition counts a piece (tally* below).
    int32_t kingAttackTally[2];
    int32_t flags;
    PawnEntry* pawnEntry;
};

// The king-attack tally: bits 0-9 hits next to the king, 10-19 the attackers' weight sum, 20
// and up the attackers.
constexpr int TALLY_WEIGHT_SHIFT = 10;
constexpr int TALLY_ATTACKER_SHIFT = 20;
constexpr int32_t TALLY_FIELD = (1 << TALLY_WEIGHT_SHIFT) - 1;
constexpr int32_t tallyAttacker(int weight, int nearHits) {
    return (1 << TALLY_ATTACKER_SHIFT) + (weight << TALLY_WEIGHT_SHIFT) + nearHits;
}
constexpr int32_t tallyNearHits(int nearHits) { return nearHits; }
constexpr int tallyAttackers(int32_t tally) { return tally >> TALLY_ATTACKER_SHIFT; }
constexpr int tallyWeights(int32_t tally) { return (tally >> TALLY_WEIGHT_SHIFT) & TALLY_FIELD; }
constexpr int tallyHits(int32_t tally) { return tally & TALLY_FIELD; }

// Material flags: opposite-bishop candidate, king safety of white / black, phase from bit 4.
constexpr int FLAG_OPPOSITE_BISHOPS = 1;
constexpr int FLAG_WHITE_KING_SAFETY = 2;
constexpr int FLAG_BLACK_KING_SAFETY = 4;
constexpr int PHASE_SHIFT = 4;
constexpr int MAX_PHASE = 24;

constexpr int MATERIAL_SIZE = 486;  // signatures 0-485: P 0-8, N/B/R 0-2, Q 0-1
extern int16_t materialScore[MATERIAL_SIZE][MATERIAL_SIZE];
extern uint16_t materialFlags[MATERIAL_SIZE][MATERIAL_SIZE];

struct MaterialResult {
    int32_t score;  // white's point of view
    int32_t flags;
};

// Direct count for material the signature cannot express.
MaterialResult countMaterial(const Position& pos);
// Fills materialScore and materialFlags (evalInit does).
void initMaterialTables();

// King exposure by colour and square: 0 on b1/g1, growing towards the centre and up the board.
constexpr std::array<std::array<int32_t, 64>, 2> buildKingExposure() {
    constexpr int kingRank[8] = {1, 0, -2, -3, -4, -5, -6, -7};
    std::array<std::array<int32_t, 64>, 2> t{};
    for (int s = 0; s < 64; ++s)
        t[WHITE][s] = 5 - kingRank[rankOf(s)] - placement::kingFile[fileOf(s)];
    for (int s = 0; s < 64; ++s) t[BLACK][s] = t[WHITE][s ^ 56];
    return t;
}
inline constexpr auto kingExposure = buildKingExposure();

constexpr std::array<int32_t, 64> buildKingZoneOfFile() {
    std::array<int32_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = fileOf(s) <= 2 ? 0 : fileOf(s) <= 4 ? 1 : 2;
    return t;
}
inline constexpr auto kingZoneOfFile = buildKingZoneOfFile();

// Pawn-cover patterns (12 bits: four ranks of three files) to cover values. Flat for now:
// every own pattern is worth 1, every enemy pattern 0.
constexpr std::array<uint16_t, 4096> buildCoverTable(uint16_t value) {
    std::array<uint16_t, 4096> t{};
    for (auto& v : t) v = value;
    return t;
}
inline constexpr auto shelterTable = buildCoverTable(1);
inline constexpr auto stormTable = buildCoverTable(0);

inline int bitCount(Bitboard b) { return popcount(b); }

// Distance in king moves.
inline int squareDistance(int a, int b) {
    int df = fileOf(a) - fileOf(b), dr = rankOf(a) - rankOf(b);
    df = df < 0 ? -df : df;
    dr = dr < 0 ? -dr : dr;
    return df > dr ? df : dr;
}

// The term routines take a trace: NoTrace for the search, where every trace call folds away,
// or the tools' EvalTrace, which counts each weight added.
struct NoTrace {};
ALWAYS_INLINE void traceCount(NoTrace&, Weight, int, int) {}
ALWAYS_INLINE void traceCount(EvalTrace& t, Weight w, int c, int n) {
    t.weightCount[w] += c == WHITE ? n : -n;
}
ALWAYS_INLINE void traceNonlinear(NoTrace&, NonlinearPart, int, Score) {}
ALWAYS_INLINE void traceNonlinear(EvalTrace& t, NonlinearPart part, int c, Score s) {
    t.nonlinear[part] += c == WHITE ? s : Score{} - s;
}

// Adds n times weight w to colour c's score s.
template <typename Trace>
ALWAYS_INLINE void addWeight(Score& s, Trace& t, int c, Weight w, int n = 1) {
    s += weightValue[w] * n;
    traceCount(t, w, c, n);
}

// Weights by relative rank, from the fourth to the seventh: the first's index and how many.
// Ranks below (and the seventh, past the last) add nothing. The score reads a table, without
// a branch on the rank; only the trace tests it.
struct RankWeights {
    Weight first;
    int count;
    std::array<Score, 8> byRank;
};
constexpr RankWeights rankWeights(Weight first, int count) {
    RankWeights t{first, count, {}};
    for (int i = 0; i < count; ++i) t.byRank[3 + i] = weightValue[first + i];
    return t;
}
ALWAYS_INLINE void traceRank(NoTrace&, const RankWeights&, int, int) {}
ALWAYS_INLINE void traceRank(EvalTrace& t, const RankWeights& w, int c, int r) {
    if (r >= 3 && r < 3 + w.count) traceCount(t, Weight(w.first + r - 3), c, 1);
}
template <typename Trace>
ALWAYS_INLINE void addRankWeight(Score& s, Trace& t, int c, const RankWeights& w, int r) {
    s += w.byRank[r];
    traceRank(t, w, c, r);
}

// Term routines, in the order the driver runs them; each is built for both traces.
void pawnAttackInfo(const Position& pos, EvalInfo& info, int c);
template <typename Trace>
Score evaluatePawnStructure(const Position& pos, EvalInfo& info, int c, Trace& trace);
template <typename Trace>
void evaluatePieces(const Position& pos, EvalInfo& info, int c, Trace& trace);
template <typename Trace>
void evaluateKingSafety(const Position& pos, EvalInfo& info, int k, int aggression, Trace& trace);
template <typename Trace>
void evaluatePassedPawns(const Position& pos, EvalInfo& info, int c, Trace& trace);
bool cannotBeCaught(const Position& pos, int p, int c);
bool kingEscorts(const Position& pos, int p, int c);

// The trace's counts of what the driver takes from elsewhere: the placement sums kept by make,
// and the material table's score.
void tracePlacement(const Position& pos, EvalTrace& trace);
void traceMaterial(const Position& pos, EvalTrace& trace);
