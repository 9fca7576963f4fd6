// Full-width node searches: PV nodes, zero-window nodes and zero-window nodes in check, with
// their pruning, reduction and extension rules.
#include <algorithm>

#include "board/attacks.h"
#include "eval/eval.h"
#include "hash/trans.h"
#include "movegen/picker.h"
#include "search/search.h"

namespace {

constexpr int MAX_ORDINARY = MATE_BOUND - 1;  // 9871

inline int staticEval(EngineState& e) { return evaluate(e.pos, e.pawns, engineOptions); }

inline bool sideInCheck(const Position& pos) {
    return isAttacked(pos, pos.side ^ 1, pos.kings & pos.occupied[pos.side]);
}

inline int seventhRank(int side) { return side == WHITE ? 6 : 1; }

inline Bitboard opponentTargets(const Position& pos) {
    return pos.occupied[pos.side ^ 1] & ~pos.kings;
}

// The opponent just captured on the square m goes to, and the exchange left us more than 50
// below our parent's evaluation: take back at full depth.
inline bool recaptureCondition(const Position& pos, const SearchInfo& si, Move m) {
    return moveCapt(pos.lastMove) != 0 && moveTo(m) == moveTo(pos.lastMove) &&
           si.evalStack[pos.ply] + 50 < -si.evalStack[pos.ply - 1];
}

// Depths are whole plies but the table keeps unsigned bytes: a shallow internal search may
// run below depth 1, and its result must not read back as a deep one.
inline void storeResult(EngineState& e, int depth, int lower, int upper, Move m) {
    transStore(e.tt, e.pos.hash, std::max(depth, 0), lower, upper, m);
}

// Entry step 5: probe, take the hash move; true with *cutoff set when a zero-window node can
// return at once.
inline bool probeTable(EngineState& e, SearchInfo& si, int beta, int depth, bool zeroWindow,
                       int* cutoff) {
    if (!engineOptions.transpositionTable) return false;
    TransEntry* entry = transProbe(e.tt, e.pos.hash);
    if (!entry) return false;
    si.hashMove[e.pos.ply] = entryMove(*entry);
    if (!zeroWindow) return false;
    if (entry->lowerDepth >= depth && entry->lower >= beta) {
        *cutoff = entry->lower;
        return true;
    }
    if (entry->upperDepth >= depth && entry->upper < beta) {
        *cutoff = entry->upper;
        return true;
    }
    return false;
}

inline bool atPlyBound(const Position& pos) {
    return pos.ply >= MAX_PLY - 1 || pos.historyCount >= KEY_HISTORY_SIZE - 1;
}

// A child at depth below 1 is resolved by the quiescence search that fits it: a move that
// gives check leaves the opponent in check.
inline int quiesceChild(EngineState& e, SearchInfo& si, int alpha, int beta, bool check, Move* pv) {
    return check ? quiesceCheck(e, si, alpha, beta, 0, pv) : quiesce(e, si, alpha, beta, 0, pv);
}

}  // namespace

void updateHistoryAndKillers(SearchInfo& si, const Position& pos, Move m, int depth) {
    uint32_t& h = si.history[(pos.side << 9) | (movePc(m) << 6) | moveTo(m)];
    h += uint32_t(depth * depth);
    if (h > 16383)
        for (uint32_t& x : si.history) x = (x + 1) >> 1;
    if (m != si.killer1[pos.ply]) {
        si.killer2[pos.ply] = si.killer1[pos.ply];
        si.killer1[pos.ply] = m;
    }
}

int searchPV(EngineState& e, SearchInfo& si, int alpha, int beta, int depth, Move* pv) {
    Position& pos = e.pos;
    const EngineOptions& opt = engineOptions;
    const int alphaOrig = alpha;
    const int ply = pos.ply;

    // Step 1. Entry: tick, repetition, fifty-move rule, table, ply bound
    pv[ply] = MOVE_NONE;
    si.hashMove[ply] = MOVE_NONE;
    nodeTick(e, si);
    if (si.status == STOPPED) return 0;
    si.seldepth = std::max(si.seldepth, ply);
    if (isRepetition(pos)) return 0;
    if (pos.fifty >= 100) return 0;
    int cutoff;
    probeTable(e, si, beta, depth, false, &cutoff);
    if (atPlyBound(pos)) return staticEval(e);

    // Step 2. Internal iterative deepening
    if (opt.internalIterativeDeepening && !si.hashMove[ply] &&
        depth >= opt.internalIterativeDeepeningDepth) {
        int v = searchPV(e, si, alpha, beta, depth - 2, pv);
        if (si.status == STOPPED) return 0;
        if (opt.internalIterativeDeepeningSolid && v <= alpha) {
            searchPV(e, si, -INFINITE_SCORE, beta, depth - 2, pv);
            if (si.status == STOPPED) return 0;
        }
        si.hashMove[ply] = pv[ply];
    }

    // Step 3. Move picker
    Bitboard pinned = pinnedPieces(pos, pos.side);
    Bitboard candidates = discoveredCandidates(pos, pos.side);
    bool inCheck = sideInCheck(pos);
    MovePicker picker;
    pickerInit(pos, picker, si, depth, inCheck ? LIST_EVASIONS : LIST_NORMAL);
    Bitboard targets = opponentTargets(pos);

    // Step 4. Static evaluation
    si.evalStack[ply] = staticEval(e);

    // Step 5. Move loop
    Move childPV[PV_SIZE];
    int best = -INFINITE_SCORE;
    Move alphaMove = MOVE_NONE;
    int i = 0;
    while (Move m = pickerNext(pos, picker, si, pinned, targets)) {
        ++i;
        bool check = givesCheck(pos, m, candidates);
        bool extend = check || (inCheck && picker.list.count == 1) ||
                      (movePc(m) == PAWN && rankOf(moveTo(m)) == seventhRank(pos.side)) ||
                      recaptureCondition(pos, si, m) ||
                      (moveCapt(m) >= KNIGHT && popcount(pos.occupied[2]) <= 7);
        int t = extend ? depth : depth - 1;
        int stage = currentStage(picker);

        UndoInfo undo;
        make(pos, undo, m);
        int v;
        if (best == -INFINITE_SCORE) {
            v = t < 1 ? -quiesceChild(e, si, -beta, -alpha, check, childPV)
                      : -searchPV(e, si, -beta, -alpha, t, childPV);
        } else if (check) {
            v = -searchCheck(e, si, -alpha, t, childPV, NODE_CUT | NODE_NULL);
            if (si.status != STOPPED && v > alpha)
                v = t < 1 ? -quiesceChild(e, si, -beta, -alpha, true, childPV)
                          : -searchPV(e, si, -beta, -alpha, t, childPV);
        } else if (t <= 0) {
            v = -quiesce(e, si, -alpha - 1, -alpha, 0, childPV);
            if (si.status != STOPPED && v > alpha) v = -quiesce(e, si, -beta, -alpha, 0, childPV);
        } else {
            // Step 6. Late-move reductions in PV nodes
            int r = t;
            if (t < depth && stage == STAGE_QUIETS && opt.speculationPV &&
                depth >= opt.speculationBase && i >= opt.speculationPVLevel) {
                r = t - 1;
                if (opt.extendedSpeculationPV && depth >= opt.extendedSpeculationBase &&
                    i >= opt.extendedSpeculationPVLevel)
                    r = t - 2;
            }
            if (r < 1)
                v = -quiesce(e, si, -alpha - 1, -alpha, 0, childPV);
            else
                v = -searchZero(e, si, -alpha, r, childPV,
                                r < t ? NODE_CUT | NODE_NULL | NODE_LATE : NODE_CUT | NODE_NULL);
            if (si.status != STOPPED && v > alpha) {
                if (r < t) {
                    v = -searchZero(e, si, -alpha, t, childPV, 0);
                    if (si.status != STOPPED && v > alpha)
                        v = -searchPV(e, si, -beta, -alpha, t, childPV);
                } else {
                    v = -searchPV(e, si, -beta, -alpha, t, childPV);
                }
            }
        }
        unmake(pos, undo);
        if (si.status == STOPPED) return 0;

        if (v > best) {
            best = v;
            pvUpdate(pv, childPV, ply, m);
            if (v > alpha) {
                alpha = v;
                alphaMove = m;
                if (v >= beta) break;
            }
        }
    }

    // Step 7. Mate, stalemate, history, store
    if (best == -INFINITE_SCORE) return inCheck ? ply - INFINITE_SCORE : 0;
    if (alphaMove && !isTactical(alphaMove) && best >= beta)
        updateHistoryAndKillers(si, pos, alphaMove, depth);
    if (opt.transpositionTable)
        storeResult(e, depth, best > alphaOrig ? best : -INFINITE_SCORE,
                    best < beta ? best : INFINITE_SCORE, alphaMove);
    return best;
}

int searchZero(EngineState& e, SearchInfo& si, int beta, int depth, Move* pv, int nodeFlags) {
    Position& pos = e.pos;
    const EngineOptions& opt = engineOptions;
    const int ply = pos.ply;
    int best = -INFINITE_SCORE;
    Move alphaMove = MOVE_NONE;
    bool threat = false;

    // Step 1. Entry: tick, repetition, table cutoff, ply bound
    pv[ply] = MOVE_NONE;
    si.hashMove[ply] = MOVE_NONE;
    nodeTick(e, si);
    if (si.status == STOPPED) return 0;
    si.seldepth = std::max(si.seldepth, ply);
    if (isRepetition(pos)) return 0;
    int cutoff;
    if (probeTable(e, si, beta, depth, true, &cutoff)) return cutoff;
    if (atPlyBound(pos)) return staticEval(e);

    // Step 2. Static evaluation
    const int eval = staticEval(e);
    si.evalStack[ply] = eval;
    const bool ordinaryBeta = beta >= -MAX_ORDINARY && beta <= MAX_ORDINARY;

    // Step 3. Null move, "Null Move Pruning"
    bool nullTried = false;
    if (opt.nullMovePruning && (nodeFlags & (NODE_CUT | NODE_NULL)) == (NODE_CUT | NODE_NULL) &&
        depth >= 2 && popcount(pos.occupied[pos.side] & ~pos.pawns) >= 2 && ordinaryBeta &&
        (!opt.nullMoveFailHigh || eval >= beta)) {
        nullTried = true;
        Move childPV[PV_SIZE];
        UndoInfo undo;
        makeNull(pos, undo);
        int v = depth > 4 ? -searchZero(e, si, 1 - beta, depth - 4, childPV, NODE_CUT | NODE_NULL)
                          : -quiesce(e, si, -beta, 1 - beta, 0, childPV);
        unmakeNull(pos, undo);
        if (si.status == STOPPED) return 0;
        if (isMateScore(v)) {
            threat = true;
        } else if (v >= beta) {
            if (depth < 6 || !opt.nullMoveVerification) return v;
            int w = searchZero(e, si, beta, depth - 5, pv, 0);
            if (si.status == STOPPED) return 0;
            if (w >= beta) return w;
        } else if (opt.nullThreat && (nodeFlags & NODE_LATE) && v < beta - 100) {
            threat = eval > beta - 50;
        }
    }

    // Step 4. Razoring, "Selectivity"
    if (!nullTried && opt.selectivity && ordinaryBeta && depth <= opt.selectivityBase &&
        eval < beta - depth * opt.selectivityThreshold && pos.lastMove != MOVE_NONE &&
        !si.hashMove[ply] &&
        !(pos.pieces(pos.side, PAWN) & (RANK_1 << (8 * seventhRank(pos.side))))) {
        int q = quiesce(e, si, beta - 1, beta, 0, pv);
        if (si.status == STOPPED) return 0;
        if (q < beta - depth * opt.selectivityCutoff) return q;
    }

    Bitboard pinned = pinnedPieces(pos, pos.side);
    Bitboard candidates = discoveredCandidates(pos, pos.side);

    // Step 5. Futility, "Zero Pruning": quiet moves other than checks, passed-pawn pushes,
    // the hash move and the killers cannot lift a hopeless node to beta.
    int list = LIST_NORMAL;
    if (opt.zeroPruning && depth <= opt.zeroPruningBase) {
        int v = eval + opt.zeroPruningThreshold + (depth - 1) * opt.zeroPruningMultiplier;
        if (v < beta) {
            best = v;
            list = si.hashMove[ply] ? LIST_FUTILITY_HASH : LIST_FUTILITY_NO_HASH;
        }
    }
    MovePicker picker;
    pickerInit(pos, picker, si, depth, list);
    Bitboard targets = opponentTargets(pos);

    // Step 6. Move loop
    Move childPV[PV_SIZE];
    int f = (nodeFlags | NODE_NULL) & ~NODE_LATE;
    int i = 0;
    while (Move m = pickerNext(pos, picker, si, pinned, targets)) {
        ++i;
        bool check = givesCheck(pos, m, candidates);
        bool extend = check || (opt.zeroRecaptureExtension && recaptureCondition(pos, si, m));
        int t = extend ? depth : depth - 1;
        int stage = currentStage(picker);

        UndoInfo undo;
        make(pos, undo, m);
        int v;
        if (check) {
            v = -searchCheck(e, si, 1 - beta, t, childPV, f ^ NODE_CUT);
        } else if (t > 0) {
            // Step 7. Late-move reductions, "Speculation"
            int r = t;
            if (t < depth && !threat &&
                (stage == STAGE_QUIETS || stage == STAGE_LOSING_CAPTURES ||
                 !opt.speculationAggressive)) {
                f |= NODE_LATE;
                if (opt.speculation && depth >= opt.speculationBase && i >= opt.speculationLevel) {
                    r = t - 1;
                    if (opt.extendedSpeculation && depth >= opt.extendedSpeculationBase &&
                        i >= opt.extendedSpeculationLevel)
                        r = t - 2;
                }
            }
            v = r < 1 ? -quiesce(e, si, -beta, 1 - beta, 0, childPV)
                      : -searchZero(e, si, 1 - beta, r, childPV, f ^ NODE_CUT);
            if (si.status != STOPPED && r < t && v >= beta)
                v = -searchZero(e, si, 1 - beta, t, childPV, 0);
        } else {
            v = -quiesce(e, si, -beta, 1 - beta, 0, childPV);
        }
        unmake(pos, undo);
        if (si.status == STOPPED) return 0;

        if (v > best) {
            best = v;
            pvUpdate(pv, childPV, ply, m);
            if (v >= beta) {
                alphaMove = m;
                if (!isTactical(m)) updateHistoryAndKillers(si, pos, m, depth);
                break;
            }
        }
        f &= NODE_NULL;
    }

    // Step 8. Stalemate, store
    if (best == -INFINITE_SCORE) return 0;
    if (opt.transpositionTable)
        storeResult(e, depth, best >= beta ? best : -INFINITE_SCORE,
                    best < beta ? best : INFINITE_SCORE, alphaMove);
    return best;
}

int searchCheck(EngineState& e, SearchInfo& si, int beta, int depth, Move* pv, int nodeFlags) {
    Position& pos = e.pos;
    const int ply = pos.ply;
    int best = -INFINITE_SCORE;
    Move alphaMove = MOVE_NONE;

    // Step 1. Entry: tick, repetition, table cutoff, ply bound
    pv[ply] = MOVE_NONE;
    si.hashMove[ply] = MOVE_NONE;
    nodeTick(e, si);
    if (si.status == STOPPED) return 0;
    si.seldepth = std::max(si.seldepth, ply);
    if (isRepetition(pos)) return 0;
    int cutoff;
    if (probeTable(e, si, beta, depth, true, &cutoff)) return cutoff;
    if (atPlyBound(pos)) return staticEval(e);

    // Step 2. Every evasion, checks extended; no pruning, no reductions
    Bitboard pinned = pinnedPieces(pos, pos.side);
    Bitboard candidates = discoveredCandidates(pos, pos.side);
    MovePicker picker;
    pickerInit(pos, picker, si, depth, LIST_EVASIONS);
    Bitboard targets = opponentTargets(pos);
    si.evalStack[ply] = staticEval(e);

    Move childPV[PV_SIZE];
    int f = nodeFlags;
    while (Move m = pickerNext(pos, picker, si, pinned, targets)) {
        bool check = givesCheck(pos, m, candidates);
        int t = check ? depth : depth - 1;
        UndoInfo undo;
        make(pos, undo, m);
        int v;
        if (check && t > 0)
            v = -searchCheck(e, si, 1 - beta, t, childPV, f ^ NODE_CUT);
        else if (t > 0)
            v = -searchZero(e, si, 1 - beta, t, childPV, f ^ NODE_CUT);
        else
            v = -quiesceChild(e, si, -beta, 1 - beta, check, childPV);
        unmake(pos, undo);
        if (si.status == STOPPED) return 0;

        if (v > best) {
            best = v;
            pvUpdate(pv, childPV, ply, m);
            if (v >= beta) {
                alphaMove = m;
                break;
            }
        }
        f &= NODE_NULL;
    }

    // Step 3. Checkmate, store
    if (best == -INFINITE_SCORE) return ply - INFINITE_SCORE;
    if (engineOptions.transpositionTable)
        storeResult(e, depth, best >= beta ? best : -INFINITE_SCORE,
                    best < beta ? best : INFINITE_SCORE, alphaMove);
    return best;
}
