// Evaluation driver: runs the terms, then blends opening and endgame by the game phase.

#include <type_traits>

#include "board/tables.h"
#include "eval/eval.h"
#include "eval/evalinfo.h"
#include "platform/compiler.h"

namespace {
constexpr Bitboard SPACE_ZONE[2] = {0x000000003C3C3C00ULL, 0x003C3C3C00000000ULL};
// Scores stay clear of the mate range whatever the material; a multiple of 256 so that every
// grain keeps it.
constexpr int EVAL_LIMIT = 9728;
static_assert(EVAL_LIMIT < MATE_BOUND && EVAL_LIMIT % 256 == 0);

inline bool has(const Position& pos, int c, int kind, Bitboard squares) {
    return pos.pieces(c, kind) & squares;
}

// C's rooks shut in by its own uncastled king and its bishops trapped behind a pawn on the edge,
// written for white and mirrored for black.
template <int C, typename Trace>
ALWAYS_INLINE void trappedOf(const Position& pos, bool rooks, bool bishops, Score& score,
                             Trace& trace) {
    constexpr int o = C ^ 1;
    auto at = [](int s) { return bit(C == WHITE ? s : s ^ 56); };
    const Bitboard king = bit(pos.kingSquare[C]);
    if (rooks && (king & (at(B1) | at(C1))) && has(pos, C, ROOK, at(A1) | at(B1) | at(A2)))
        addWeight(score, trace, C, W_TRAPPED_ROOK);
    if (rooks && (king & (at(F1) | at(G1))) && has(pos, C, ROOK, at(G1) | at(H1) | at(H2)))
        addWeight(score, trace, C, W_TRAPPED_ROOK);
    if (bishops && ((has(pos, C, BISHOP, at(A6)) && has(pos, o, PAWN, at(B5))) ||
                    (has(pos, C, BISHOP, at(A7)) && has(pos, o, PAWN, at(B6)))))
        addWeight(score, trace, C, W_TRAPPED_BISHOP);
    if (bishops && ((has(pos, C, BISHOP, at(H6)) && has(pos, o, PAWN, at(G5))) ||
                    (has(pos, C, BISHOP, at(H7)) && has(pos, o, PAWN, at(G6)))))
        addWeight(score, trace, C, W_TRAPPED_BISHOP);
}

// Rooks shut in by their own uncastled king, bishops trapped behind a pawn on the edge, and
// centre pawns blocked on their starting squares.
template <typename Trace>
void trappedPieces(const Position& pos, EvalInfo& info, Trace& trace) {
    // Most positions have no rook in a corner beside a king that can shut it, and no bishop on
    // a square where a pawn traps it: a test or two skips those terms.
    constexpr Bitboard ROOK_TRAP_KINGS =
        bit(B1) | bit(C1) | bit(F1) | bit(G1) | bit(B8) | bit(C8) | bit(F8) | bit(G8);
    constexpr Bitboard ROOK_TRAPS = bit(A1) | bit(B1) | bit(A2) | bit(G1) | bit(H1) | bit(H2) |
                                    bit(A8) | bit(B8) | bit(A7) | bit(G8) | bit(H8) | bit(H7);
    constexpr Bitboard BISHOP_TRAPS =
        bit(A6) | bit(A7) | bit(H6) | bit(H7) | bit(A3) | bit(A2) | bit(H3) | bit(H2);
    Score score[2];
    const bool rooks = (pos.kings & ROOK_TRAP_KINGS) && (pos.rooks & ROOK_TRAPS);
    const bool bishops = pos.bishops & BISHOP_TRAPS;
    if (rooks || bishops) {
        trappedOf<WHITE>(pos, rooks, bishops, score[WHITE], trace);
        trappedOf<BLACK>(pos, rooks, bishops, score[BLACK], trace);
    }

    // Centre pawns on their starting squares with the square ahead taken.
    Bitboard all = pos.occupied[2];
    Bitboard blocked[2] = {pos.pieces(WHITE, PAWN) & (bit(D2) | bit(E2)) & (all >> 8),
                           pos.pieces(BLACK, PAWN) & (bit(D7) | bit(E7)) & (all << 8)};
    for (int c = 0; c < 2; ++c) {
        addWeight(score[c], trace, c, W_BLOCKED_CENTRE_PAWN, bitCount(blocked[c]));
        info.opening[c] += score[c].opening;
        info.endgame[c] += score[c].endgame;
    }
}

// Safe squares behind the own pawn chain in the centre, counted twice when a pawn covers them
// from in front.
template <typename Trace>
void space(const Position& pos, EvalInfo& info, int c, Trace& trace) {
    int o = c ^ 1;
    Bitboard own = pos.pieces(c, PAWN);
    Bitboard safe = SPACE_ZONE[c] & ~own & ~info.byPawns[o] & ~(info.byAll[o] & ~info.byAll[c]);
    Bitboard behind = shiftForward(o, own, 8) | shiftForward(o, own, 16);
    Score score;
    addWeight(score, trace, c, W_SPACE, bitCount(safe) + bitCount(safe & behind));
    info.opening[c] += score.opening;
    info.endgame[c] += score.endgame;
}

template <typename Trace>
int evaluateImpl(const Position& pos, PawnTable& pawns, const EvalParams& params, Trace& trace) {
    constexpr bool Traced = std::is_same_v<Trace, EvalTrace>;
    // The pawn entry is read at step 5; start fetching it now. Every field of the scratch
    // record is written before it is read except the tallies, so only those are cleared.
    PawnEntry& entry = pawns.entries[uint32_t(pos.pawnHash) & pawns.mask];
    prefetch(&entry);
    EvalInfo info;
    info.kingAttackTally[WHITE] = info.kingAttackTally[BLACK] = 0;
    int32_t lastOpening[2] = {0, 0}, lastEndgame[2] = {0, 0};
    auto mark = [&](EvalTerm term) {
        if constexpr (Traced) {
            for (int c = 0; c < 2; ++c) {
                trace.opening[term][c] = info.opening[c] - lastOpening[c];
                trace.endgame[term][c] = info.endgame[c] - lastEndgame[c];
                lastOpening[c] = info.opening[c];
                lastEndgame[c] = info.endgame[c];
            }
        }
    };

    // Step 1. Set up.
    for (int c = 0; c < 2; ++c) {
        Bitboard near = kingAttacks[pos.kingSquare[c]];
        info.kingNear[c] = near;
        info.byKing[c] = near;
        info.kingZone[c] = near | shiftForward(c, near, 8);
        info.opening[c] = pos.psqOpening[c];
        info.endgame[c] = pos.psqEndgame[c];
    }
    if constexpr (Traced) tracePlacement(pos, trace);
    mark(TERM_PLACEMENT);

    // Step 2. Tempo.
    Score tempo;
    addWeight(tempo, trace, pos.side, W_TEMPO);
    info.opening[pos.side] += tempo.opening;
    info.endgame[pos.side] += tempo.endgame;
    mark(TERM_TEMPO);

    // Step 3. Trapped and blocked pieces.
    trappedPieces(pos, info, trace);
    mark(TERM_TRAPPED);

    // Step 4. Material, from the tables unless the signature overflows them.
    int wi = pos.materialIndex[WHITE], bi = pos.materialIndex[BLACK];
    MaterialResult material;
    if (wi < MATERIAL_SIZE && bi < MATERIAL_SIZE)
        material = {materialScore[wi][bi], materialFlags[wi][bi]};
    else
        material = countMaterial(pos);
    info.opening[WHITE] += material.score;
    info.endgame[WHITE] += material.score;
    info.flags = material.flags;
    if constexpr (Traced) traceMaterial(pos, trace);
    mark(TERM_MATERIAL);

    // Step 5. Pawns: attacks always, structure from the pawn hash table.
    pawnAttackInfo(pos, info, WHITE);
    pawnAttackInfo(pos, info, BLACK);
    info.pawnEntry = &entry;
    uint32_t lock = uint32_t(pos.pawnHash >> 32);
    bool hit = entry.lock == lock;
    if (hit) {
        info.opening[WHITE] += entry.openingDiff;
        info.endgame[WHITE] += entry.endgameDiff;
        if constexpr (Traced) {
            // Counted on a copy: the score stays the table's.
            EvalInfo copy = info;
            PawnEntry scratch{};
            copy.pawnEntry = &scratch;
            evaluatePawnStructure(pos, copy, WHITE, trace);
            evaluatePawnStructure(pos, copy, BLACK, trace);
        }
    } else {
        entry.passed = 0;
        Score w = evaluatePawnStructure(pos, info, WHITE, trace);
        Score b = evaluatePawnStructure(pos, info, BLACK, trace);
        entry.openingDiff = w.opening - b.opening;
        entry.endgameDiff = w.endgame - b.endgame;
        entry.lock = lock;
    }
    mark(TERM_PAWNS);

    // Step 6. Pieces.
    evaluatePieces(pos, info, WHITE, trace);
    evaluatePieces(pos, info, BLACK, trace);
    mark(TERM_PIECES);

    // Step 7. Attack unions.
    for (int c = 0; c < 2; ++c)
        info.byAll[c] = info.byPawns[c] | info.byKnights[c] | info.byBishops[c] | info.byRooks[c] |
                        info.byQueens[c] | info.byKing[c];

    // Step 8. King safety, only against a queen with company. The aggression level is a user
    // value: clamped so that the squared danger stays well inside 32 bits.
    int aggression = params.kingAttackWeight;
    aggression = aggression < 0 ? 0 : aggression > 1000 ? 1000 : aggression;
    if (info.flags & FLAG_WHITE_KING_SAFETY)
        evaluateKingSafety(pos, info, WHITE, aggression, trace);
    if (info.flags & FLAG_BLACK_KING_SAFETY)
        evaluateKingSafety(pos, info, BLACK, aggression, trace);
    mark(TERM_KING_SAFETY);

    // Step 9. Passed pawns.
    evaluatePassedPawns(pos, info, WHITE, trace);
    evaluatePassedPawns(pos, info, BLACK, trace);
    mark(TERM_PASSED_PAWNS);

    // Step 10. Space.
    space(pos, info, WHITE, trace);
    space(pos, info, BLACK, trace);
    mark(TERM_SPACE);

    // Step 11. Blend by phase; bishops of opposite colours drag the score towards a draw.
    int s = pos.side, t = s ^ 1;
    int o = info.opening[s] - info.opening[t];
    int e = info.endgame[s] - info.endgame[t];
    int phase = info.flags >> PHASE_SHIFT;
    if (info.flags & FLAG_OPPOSITE_BISHOPS) {
        if ((pos.bishops & LIGHT_SQUARES) && (pos.bishops & DARK_SQUARES)) o /= 2;
        e /= 2;
    }
    int score = (o * phase + e * (MAX_PHASE - phase)) / MAX_PHASE;
    score = score < -EVAL_LIMIT ? -EVAL_LIMIT : score > EVAL_LIMIT ? EVAL_LIMIT : score;

    // Step 12. Grain: clear the low bits (negative scores move down).
    int grain = params.grainBits;
    grain = grain < 0 ? 0 : grain > 8 ? 8 : grain;
    score &= ~((1 << grain) - 1);

    if constexpr (Traced) {
        trace.phase = phase;
        trace.pawnHit = hit;
    }
    return score;
}
}  // namespace

// The terms inlined whole: they share the scratch record and the side constant, and the calls
// and spills between them cost more than the larger code (measured in bench).
FLATTEN int evaluate(const Position& pos, PawnTable& pawns, const EvalParams& params) {
    NoTrace none;
    return evaluateImpl(pos, pawns, params, none);
}

int evaluateTraced(const Position& pos, PawnTable& pawns, const EvalParams& params,
                   EvalTrace& trace) {
    trace = EvalTrace{};
    return evaluateImpl(pos, pawns, params, trace);
}

void tracePlacement(const Position& pos, EvalTrace& trace) {
    for (int c = 0; c < 2; ++c)
        for (int k = PAWN; k <= KING; ++k)
            for (Bitboard b = pos.pieces(c, k); b;) {
                int s = popLsb(b);
                placementCounts(k, c == WHITE ? s : s ^ 56,
                                [&](Weight w, int n) { traceCount(trace, w, c, n); });
            }
}

void evalInit() {
    boardInit();
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 8; ++k)
            for (int s = 0; s < 64; ++s) psqTable[c][k][s] = placementValues[c][k][s];
    for (int k = 0; k < 8; ++k) materialWeight[k] = signatureWeight[k];
    initMaterialTables();
}
