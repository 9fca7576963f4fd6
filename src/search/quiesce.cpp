// Quiescence searches: captures, promotions and early quiet checks for a side not in check,
// every evasion for a side in check.
#include <algorithm>

#include "board/attacks.h"
#include "board/tables.h"
#include "movegen/picker.h"
#include "search/node.h"

namespace {

constexpr Bitboard CORNERS = bit(A1) | bit(H1) | bit(A8) | bit(H8);

// A bare king (pawns aside) in a corner with every neighbour square covered is close to
// stalemate: score it as a draw rather than trust the material count.
bool corneredBareKing(const Position& pos) {
    int us = pos.side;
    if (pos.occupied[us] & ~pos.pawns & ~pos.kings) return false;
    int k = pos.kingSquare[us];
    if (!(CORNERS & bit(k))) return false;
    Bitboard around = kingAttacks[k];
    while (around) {
        int s = popLsb(around);
        if (!isAttacked(pos, us ^ 1, bit(s))) return false;
    }
    return true;
}

// Capture-promotion squares of the side to move's pawns on its seventh rank.
Bitboard promotionCaptureSquares(const Position& pos) {
    return pawnAttackSet(pos.side, pos.pieces(pos.side, PAWN) & SEVENTH_RANK[pos.side]);
}

// Delta pruning: when even winning a piece of a kind cannot bring the score near alpha, the
// captures of that kind leave the target set, and the node's floor rises by the same margin.
void deltaPrune(const Position& pos, int score, int alpha, int threshold, int* best,
                Bitboard* targets) {
    constexpr int PAWN_GAIN = pieceValue[PAWN], MINOR_GAIN = pieceValue[KNIGHT],
                  ROOK_GAIN = pieceValue[ROOK], QUEEN_GAIN = pieceValue[QUEEN];
    static_assert(pieceValue[BISHOP] == MINOR_GAIN);
    if (score >= alpha - threshold - PAWN_GAIN) return;
    int them = pos.side ^ 1;
    *best = score + threshold + PAWN_GAIN;
    *targets &= ~(pos.pieces(them, PAWN) & ~SEVENTH_RANK[them]);
    if (score >= alpha - threshold - MINOR_GAIN || popcount(*targets) < 2) return;
    Bitboard keep = promotionCaptureSquares(pos);
    *targets &= ~((pos.knights | pos.bishops) & pos.occupied[them] & ~keep);
    *best = score + threshold + MINOR_GAIN;
    if (score >= alpha - threshold - ROOK_GAIN) return;
    *targets &= ~(pos.pieces(them, ROOK) & ~keep);
    *best = score + threshold + ROOK_GAIN;
    if (score >= alpha - threshold - QUEEN_GAIN) return;
    *targets &= ~(pos.pieces(them, QUEEN) & ~keep);
    *best = score + threshold + QUEEN_GAIN;
}

// The move loop of both quiescence searches, fail-soft from `best`: a move that gives check
// (or the single reply to a check) costs one ply of qdepth, any other the check plies too.
inline int searchMoves(SearchContext& ctx, MovePicker& picker, Bitboard pinned, Bitboard targets,
                       Bitboard candidates, int alpha, int beta, int qdepth, int best, Move* pv,
                       bool evasions) {
    Position& pos = ctx.pos;
    const int ply = pos.ply;
    Move* childPV = plyAt(ctx, ply + 1)->pv;
    while (Move m = pickerNext(pos, picker, pinned, targets)) {
        prefetchChild(ctx, m, false);
        bool check = givesCheck(pos, m, candidates);
        bool singleReply = evasions && picker.list.count == 1;
        int childDepth =
            check || singleReply ? qdepth - 1 : qdepth - 1 - ctx.params.quiescenceCheckPlies;
        UndoInfo undo;
        make(pos, undo, m);
        int v = check ? -quiesceCheck(ctx, -beta, -alpha, childDepth, childPV)
                      : -quiesce(ctx, -beta, -alpha, childDepth, childPV);
        unmake(pos, undo);
        if (ctx.info.stop) return 0;
        if (takeIfBest(v, &best, pv, childPV, ply, m) && v > alpha) {
            alpha = v;
            if (v >= beta) return v;
        }
    }
    return best;
}

}  // namespace

int quiesce(SearchContext& ctx, int alpha, int beta, int qdepth, Move* pv) {
    Position& pos = ctx.pos;
    const SearchParams& opt = ctx.params;

    // Step 1. Entry: tick, repetition, ply bound, cornered king
    int early;
    if (nodeEntryDone(ctx, pv, &early)) return early;
    if (atPlyBound(pos)) return staticEval(ctx);
    if (corneredBareKing(pos)) return 0;

    // Step 2. Stand pat, before any move is generated
    int score = staticEval(ctx);
    int best = score;
    Bitboard targets = pos.occupied[pos.side ^ 1] & ~pos.kings;
    if (score > alpha) {
        if (score >= beta) return score;
        alpha = score;
    } else if (opt.deltaPruning && (!opt.deltaZeroWindowOnly || alpha + 1 == beta)) {
        // Step 3. Delta pruning
        deltaPrune(pos, score, alpha, opt.deltaMargin, &best, &targets);
    }

    // Step 4. Captures, promotions and, near the horizon, safe quiet checks
    Bitboard pinned = pinnedPieces(pos, pos.side);
    Bitboard candidates = discoveredCandidates(pos, pos.side);
    MovePicker picker;
    pickerInit(pos, picker, ctx.heur, MOVE_NONE, plyAt(ctx, pos.ply)->killers, qdepth,
               qdepth >= -opt.quiescenceCheckPlies ? LIST_QUIESCENCE_CHECKS : LIST_QUIESCENCE);

    return searchMoves(ctx, picker, pinned, targets, candidates, alpha, beta, qdepth, best, pv,
                       false);
}

int quiesceCheck(SearchContext& ctx, int alpha, int beta, int qdepth, Move* pv) {
    Position& pos = ctx.pos;
    int best = -INFINITE_SCORE;

    // Step 1. Entry: tick, repetition, ply bound
    int early;
    if (nodeEntryDone(ctx, pv, &early)) return early;
    if (atPlyBound(pos)) return staticEval(ctx);

    // Step 2. Every evasion; a single reply keeps the check depth
    Bitboard pinned = pinnedPieces(pos, pos.side);
    Bitboard candidates = discoveredCandidates(pos, pos.side);
    MovePicker picker;
    pickerInit(pos, picker, ctx.heur, MOVE_NONE, plyAt(ctx, pos.ply)->killers, qdepth,
               LIST_EVASIONS);
    Bitboard targets = pos.occupied[pos.side ^ 1] & ~pos.kings;

    best =
        searchMoves(ctx, picker, pinned, targets, candidates, alpha, beta, qdepth, best, pv, true);

    // Step 3. No evasion (checkmate), or every evasion skipped
    if (best == -INFINITE_SCORE) return emptyLoopScore(pos, alpha);
    return best;
}
