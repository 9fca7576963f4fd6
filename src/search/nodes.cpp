// Full-width node searches: PV nodes, zero-window nodes and zero-window nodes in check, with
// their pruning, reduction and extension rules.
#include <algorithm>

#include "board/attacks.h"
#include "hash/trans.h"
#include "movegen/movegen.h"
#include "movegen/picker.h"
#include "search/node.h"

namespace {

// Beta beyond this bound in either direction turns off null move and razoring in searchZero,
// because their margins compare evaluations, not mate distances.
constexpr int MAX_ORDINARY = MATE_BOUND - 1;  // 9871

inline Bitboard opponentTargets(const Position& pos) {
    return pos.occupied[pos.side ^ 1] & ~pos.kings;
}

// The opponent just captured on the square m goes to, and the exchange left us more than
// RECAPTURE_MARGIN below our parent's evaluation: take back at full depth.
inline bool recaptureCondition(const Position& pos, const PlyState* ss, Move m) {
    return moveCapt(pos.lastMove) != 0 && moveTo(m) == moveTo(pos.lastMove) &&
           ss->eval + RECAPTURE_MARGIN < -(ss - 1)->eval;
}

// Few pieces are left and m takes a minor piece or more: the capture decides the endgame.
inline bool endgameCaptureCondition(const Position& pos, Move m) {
    return moveCapt(m) >= KNIGHT && popcount(pos.occupied[2]) <= ENDGAME_CAPTURE_PIECES;
}

// Depths are whole plies but the table keeps unsigned bytes: a shallow internal search may
// run below depth 1, and its result must not read back as a deep one.
inline void storeResult(SearchContext& ctx, int depth, int lower, int upper, Move m) {
    // An internal search started from depth 1 arrives here with -1, which an unsigned byte would
    // hold as 255.
    transStore(*ctx.tt, ctx.pos.hash, std::max(depth, 0), lower, upper, m);
}

// A child at depth below 1 is resolved by the quiescence search that fits it: a move that
// gives check leaves the opponent in check.
inline int quiesceChild(SearchContext& ctx, int alpha, int beta, bool check, Move* pv) {
    return check ? quiesceCheck(ctx, alpha, beta, 0, pv) : quiesce(ctx, alpha, beta, 0, pv);
}

}  // namespace

// Out of line: its move list would double the frame of every node search.
NOINLINE int emptyLoopScore(const Position& pos, int failLow) {
    MoveList list;
    genLegal(pos, list);
    if (list.count > 0) return failLow;
    return inCheck(pos) ? pos.ply - INFINITE_SCORE : 0;
}

void updateHistoryAndKillers(Heuristics& heur, PlyState& ss, const Position& pos, Move m,
                             int depth) {
    uint32_t& h = heur.history[historyIndex(pos.side, m)];
    h += uint32_t(depth * depth);
    if (h > HISTORY_LIMIT)
        for (uint32_t& x : heur.history) x = (x + 1) >> 1;
    if (m != ss.killers[0]) {
        ss.killers[1] = ss.killers[0];
        ss.killers[0] = m;
    }
}

int searchPV(SearchContext& ctx, int alpha, int beta, int depth, Move* pv) {
    Position& pos = ctx.pos;
    SearchInfo& si = ctx.info;
    const SearchParams& opt = ctx.params;
    const int alphaOrig = alpha;
    const int ply = pos.ply;
    PlyState* ss = plyAt(ctx, ply);

    // Step 1. Entry: tick, repetition, fifty-move rule, table, ply bound, endgame tables
    Move hashMove = MOVE_NONE;
    int early;
    if (nodeEntryDone(ctx, pv, &early)) return early;
    if (pos.fifty >= 100) return 0;
    probeTable(ctx, beta, depth, false, &early, &hashMove);
    if (atPlyBound(pos)) return staticEval(ctx);
    int tbFloor = -INFINITE_SCORE, tbCeiling = INFINITE_SCORE;
    if (tablesAnswer(ctx, alpha, beta, depth, &early, &tbFloor, &tbCeiling)) return early;
    alpha = std::max(alpha, tbFloor);
    prefetchHashChild(ctx, hashMove, depth);

    // Step 2. Internal iterative deepening
    if (opt.iid && !hashMove && depth >= opt.iidMinDepth) {
        int v = searchPV(ctx, alpha, beta, depth - IID_REDUCTION, pv);
        if (si.stop) return 0;
        if (opt.iidResearchOnFailLow && v <= alpha) {
            searchPV(ctx, -INFINITE_SCORE, beta, depth - IID_REDUCTION, pv);
            if (si.stop) return 0;
        }
        hashMove = pv[ply];
    }

    // Step 3. Move picker
    Bitboard pinned = pinnedPieces(pos, pos.side);
    Bitboard candidates = discoveredCandidates(pos, pos.side);
    bool inCheck = ::inCheck(pos);
    MovePicker picker;
    pickerInit(pos, picker, ctx.heur, hashMove, ss->killers, depth,
               inCheck ? LIST_EVASIONS : LIST_NORMAL, badHashMoveReport(ctx));
    Bitboard targets = opponentTargets(pos);

    // Step 4. Static evaluation
    ss->eval = staticEval(ctx);

    // Step 5. Move loop
    Move* childPV = (ss + 1)->pv;
    int best = -INFINITE_SCORE;
    Move alphaMove = MOVE_NONE;
    int i = 0;
    int fetchedStage = -1;
    while (Move m = pickerNext(pos, picker, pinned, targets)) {
        ++i;
        prefetchStage(ctx, picker, &fetchedStage, depth > 1);
        bool check = givesCheck(pos, m, candidates);
        prefetchChild(ctx, m, depth > 1 || check);
        bool extend = check || (inCheck && picker.list.count == 1) ||
                      (movePc(m) == PAWN && (SEVENTH_RANK[pos.side] & bit(moveTo(m)))) ||
                      recaptureCondition(pos, ss, m) || endgameCaptureCondition(pos, m);
        int t = extend ? depth : depth - 1;
        int stage = currentStage(picker);

        UndoInfo undo;
        make(pos, undo, m);
        int v;
        if (best == -INFINITE_SCORE) {
            v = t < 1 ? -quiesceChild(ctx, -beta, -alpha, check, childPV)
                      : -searchPV(ctx, -beta, -alpha, t, childPV);
        } else if (check) {
            v = -searchCheck(ctx, -alpha, t, childPV, NODE_CUT | NODE_NULL);
            if (!si.stop && v > alpha)
                v = t < 1 ? -quiesceChild(ctx, -beta, -alpha, true, childPV)
                          : -searchPV(ctx, -beta, -alpha, t, childPV);
        } else if (t <= 0) {
            v = -quiesce(ctx, -alpha - 1, -alpha, 0, childPV);
            if (!si.stop && v > alpha) v = -quiesce(ctx, -beta, -alpha, 0, childPV);
        } else {
            // Step 6. Late-move reductions in PV nodes
            int r = t;
            if (t < depth && stage == STAGE_QUIETS && opt.pvLmr && depth >= opt.lmrMinDepth &&
                i >= opt.pvLmrMinMoveNumber) {
                r = t - 1;
                if (opt.pvLmrDeep && depth >= opt.lmrDeepMinDepth &&
                    i >= opt.pvLmrDeepMinMoveNumber)
                    r = t - 2;
            }
            if (r < 1)
                v = -quiesce(ctx, -alpha - 1, -alpha, 0, childPV);
            else
                v = -searchZero(ctx, -alpha, r, childPV,
                                r < t ? NODE_CUT | NODE_NULL | NODE_LATE : NODE_CUT | NODE_NULL);
            if (!si.stop && v > alpha) {
                if (r < t) {
                    v = -searchZero(ctx, -alpha, t, childPV, 0);
                    if (!si.stop && v > alpha) v = -searchPV(ctx, -beta, -alpha, t, childPV);
                } else {
                    v = -searchPV(ctx, -beta, -alpha, t, childPV);
                }
            }
        }
        unmake(pos, undo);
        if (si.stop) return 0;

        if (takeIfBest(v, &best, pv, childPV, ply, m) && v > alpha) {
            alpha = v;
            alphaMove = m;
            if (v >= beta) break;
        }
    }

    // Step 7. Mate, stalemate or every move skipped; history, store
    if (best == -INFINITE_SCORE) return emptyLoopScore(pos, alpha);
    best = std::clamp(best, tbFloor, tbCeiling);
    if (alphaMove && !isTactical(alphaMove) && best >= beta)
        updateHistoryAndKillers(ctx.heur, *ss, pos, alphaMove, depth);
    if (opt.useTable)
        storeResult(ctx, depth, best > alphaOrig ? best : -INFINITE_SCORE,
                    best < beta ? best : INFINITE_SCORE, alphaMove);
    return best;
}

int searchZero(SearchContext& ctx, int beta, int depth, Move* pv, int nodeFlags) {
    Position& pos = ctx.pos;
    SearchInfo& si = ctx.info;
    const SearchParams& opt = ctx.params;
    const int ply = pos.ply;
    PlyState* ss = plyAt(ctx, ply);
    Move* childPV = (ss + 1)->pv;
    int best = -INFINITE_SCORE;
    Move alphaMove = MOVE_NONE;
    bool threat = false;

    // Step 1. Entry: tick, repetition, table cutoff, ply bound, endgame tables
    Move hashMove;
    int early;
    if (zeroWindowEntryDone(ctx, pv, beta, depth, &early, &hashMove)) return early;

    // Step 2. Static evaluation, while the child of a likely null move is fetched
    const bool ordinaryBeta = beta >= -MAX_ORDINARY && beta <= MAX_ORDINARY;
    const bool nullAllowed =
        opt.nullMove && (nodeFlags & (NODE_CUT | NODE_NULL)) == (NODE_CUT | NODE_NULL) &&
        depth >= NULL_MIN_DEPTH &&
        popcount(pos.occupied[pos.side] & ~pos.pawns) >= NULL_MIN_NON_PAWNS && ordinaryBeta;
    if (nullAllowed) prefetchNullChild(ctx, depth > NULL_REDUCTION);
    const int eval = staticEval(ctx);
    ss->eval = eval;

    // Step 3. Null move, "Null Move Pruning"
    bool nullTried = false;
    if (nullAllowed && (!opt.nullOnlyAboveBeta || eval >= beta)) {
        nullTried = true;
        UndoInfo undo;
        makeNull(pos, undo);
        const int r = depth - NULL_REDUCTION;
        int v = r > 0 ? -searchZero(ctx, 1 - beta, r, childPV, NODE_CUT | NODE_NULL)
                      : -quiesce(ctx, -beta, 1 - beta, 0, childPV);
        unmakeNull(pos, undo);
        if (si.stop) return 0;
        if (isMateScore(v)) {
            threat = true;
        } else if (v >= beta) {
            if (depth < NULL_VERIFY_MIN_DEPTH || !opt.nullVerification) return v;
            int w = searchZero(ctx, beta, depth - NULL_VERIFY_REDUCTION, pv, 0);
            if (si.stop) return 0;
            if (w >= beta) return w;
        } else if (opt.nullThreatDetection && (nodeFlags & NODE_LATE) &&
                   v < beta - NULL_THREAT_MARGIN) {
            threat = eval > beta - NULL_THREAT_EVAL_MARGIN;
        }
    }

    // Step 4. Razoring, "Selectivity"
    if (!nullTried && opt.razoring && ordinaryBeta && depth <= opt.razorMaxDepth &&
        eval < beta - depth * opt.razorMargin && pos.lastMove != MOVE_NONE && !hashMove &&
        !(pos.pieces(pos.side, PAWN) & SEVENTH_RANK[pos.side])) {
        int q = quiesce(ctx, beta - 1, beta, 0, pv);
        if (si.stop) return 0;
        if (q < beta - depth * opt.razorCutoffMargin) return q;
    }

    Bitboard pinned = pinnedPieces(pos, pos.side);
    Bitboard candidates = discoveredCandidates(pos, pos.side);

    // Step 5. Futility, "Zero Pruning": quiet moves other than checks, passed-pawn pushes,
    // the hash move and the killers cannot lift a hopeless node to beta.
    int list = LIST_NORMAL;
    if (opt.futility && depth <= opt.futilityMaxDepth) {
        int v = eval + opt.futilityMargin + (depth - 1) * opt.futilityMarginPerPly;
        if (v < beta) {
            best = v;
            list = hashMove ? LIST_FUTILITY_HASH : LIST_FUTILITY_NO_HASH;
        }
    }
    MovePicker picker;
    pickerInit(pos, picker, ctx.heur, hashMove, ss->killers, depth, list, badHashMoveReport(ctx));
    Bitboard targets = opponentTargets(pos);

    // Step 6. Move loop
    int f = (nodeFlags | NODE_NULL) & ~NODE_LATE;
    int i = 0;
    int fetchedStage = -1;
    while (Move m = pickerNext(pos, picker, pinned, targets)) {
        ++i;
        prefetchStage(ctx, picker, &fetchedStage, depth > 1);
        bool check = givesCheck(pos, m, candidates);
        prefetchChild(ctx, m, depth > 1 || check);
        bool extend = check || (opt.recaptureExtensionZeroWindow && recaptureCondition(pos, ss, m));
        int t = extend ? depth : depth - 1;
        int stage = currentStage(picker);

        UndoInfo undo;
        make(pos, undo, m);
        int v;
        if (check) {
            v = -searchCheck(ctx, 1 - beta, t, childPV, f ^ NODE_CUT);
        } else if (t > 0) {
            // Step 7. Late-move reductions, "Speculation"
            int r = t;
            if (t < depth && !threat &&
                (stage == STAGE_QUIETS || stage == STAGE_LOSING_CAPTURES || !opt.lmrQuietsOnly)) {
                f |= NODE_LATE;
                if (opt.lmr && depth >= opt.lmrMinDepth && i >= opt.lmrMinMoveNumber) {
                    r = t - 1;
                    if (opt.lmrDeep && depth >= opt.lmrDeepMinDepth &&
                        i >= opt.lmrDeepMinMoveNumber)
                        r = t - 2;
                }
            }
            v = r < 1 ? -quiesce(ctx, -beta, 1 - beta, 0, childPV)
                      : -searchZero(ctx, 1 - beta, r, childPV, f ^ NODE_CUT);
            if (!si.stop && r < t && v >= beta) v = -searchZero(ctx, 1 - beta, t, childPV, 0);
        } else {
            v = -quiesce(ctx, -beta, 1 - beta, 0, childPV);
        }
        unmake(pos, undo);
        if (si.stop) return 0;

        if (takeIfBest(v, &best, pv, childPV, ply, m) && v >= beta) {
            alphaMove = m;
            if (!isTactical(m)) updateHistoryAndKillers(ctx.heur, *ss, pos, m, depth);
            break;
        }
        f &= NODE_NULL;
    }

    // Step 8. Stalemate or every move skipped; store
    if (best == -INFINITE_SCORE) return emptyLoopScore(pos, beta - 1);
    if (opt.useTable)
        storeResult(ctx, depth, best >= beta ? best : -INFINITE_SCORE,
                    best < beta ? best : INFINITE_SCORE, alphaMove);
    return best;
}

int searchCheck(SearchContext& ctx, int beta, int depth, Move* pv, int nodeFlags) {
    Position& pos = ctx.pos;
    SearchInfo& si = ctx.info;
    const int ply = pos.ply;
    PlyState* ss = plyAt(ctx, ply);
    int best = -INFINITE_SCORE;
    Move alphaMove = MOVE_NONE;

    // Step 1. Entry: tick, repetition, table cutoff, ply bound, endgame tables
    Move hashMove;
    int early;
    if (zeroWindowEntryDone(ctx, pv, beta, depth, &early, &hashMove)) return early;

    // Step 2. Every evasion, checks extended; no pruning, no reductions
    Bitboard pinned = pinnedPieces(pos, pos.side);
    Bitboard candidates = discoveredCandidates(pos, pos.side);
    MovePicker picker;
    pickerInit(pos, picker, ctx.heur, hashMove, ss->killers, depth, LIST_EVASIONS);
    Bitboard targets = opponentTargets(pos);
    // Only a child's recapture test reads this evaluation, and this node's children (zero-window
    // and quiescence searches) make it only under "Zero Recapture Extension".
    if (ctx.params.recaptureExtensionZeroWindow) ss->eval = staticEval(ctx);

    Move* childPV = (ss + 1)->pv;
    int f = nodeFlags;
    int fetchedStage = -1;
    while (Move m = pickerNext(pos, picker, pinned, targets)) {
        prefetchStage(ctx, picker, &fetchedStage, depth > 1);
        bool check = givesCheck(pos, m, candidates);
        prefetchChild(ctx, m, depth > 1 || check);
        int t = check ? depth : depth - 1;
        UndoInfo undo;
        make(pos, undo, m);
        int v;
        if (check && t > 0)
            v = -searchCheck(ctx, 1 - beta, t, childPV, f ^ NODE_CUT);
        else if (t > 0)
            v = -searchZero(ctx, 1 - beta, t, childPV, f ^ NODE_CUT);
        else
            v = -quiesceChild(ctx, -beta, 1 - beta, check, childPV);
        unmake(pos, undo);
        if (si.stop) return 0;

        // Unlike searchZero, a cutoff here leaves history and killers as they are.
        if (takeIfBest(v, &best, pv, childPV, ply, m) && v >= beta) {
            alphaMove = m;
            break;
        }
        f &= NODE_NULL;
    }

    // Step 3. Checkmate or every evasion skipped; store
    if (best == -INFINITE_SCORE) return emptyLoopScore(pos, beta - 1);
    if (ctx.params.useTable)
        storeResult(ctx, depth, best >= beta ? best : -INFINITE_SCORE,
                    best < beta ? best : INFINITE_SCORE, alphaMove);
    return best;
}
