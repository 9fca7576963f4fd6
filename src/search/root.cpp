// The iterative deepening driver: the root's steps, one root move searched, an iteration
// finished.
#include <algorithm>
#include <cstring>
#include <vector>

#include "board/attacks.h"
#include "platform/output.h"
#include "search/root.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {

// Step 8.2.4. One root move searched at `depth` below the root against the iteration's alpha:
// the first with the full window, the others with a zero window and a re-search on fail-high.
int searchRootMove(SearchContext& ctx, Move m, bool check, int depth, int alpha, bool fullWindow,
                   Move* childPV) {
    SearchInfo& si = ctx.info;
    UndoInfo undo;
    make(ctx.pos, undo, m);
    int value;
    if (depth <= 0) {
        value = -quiesce(ctx, -INFINITE_SCORE, -alpha, 0, childPV);
    } else if (fullWindow) {
        value = -searchPV(ctx, -INFINITE_SCORE, -alpha, depth, childPV);
    } else {
        value = check ? -searchCheck(ctx, -alpha, depth, childPV, NODE_CUT | NODE_NULL)
                      : -searchZero(ctx, -alpha, depth, childPV, NODE_CUT | NODE_NULL);
        if (!si.stop && value > alpha) {
            si.researching = 1;
            reportCurrMove(ctx, m);
            value = -searchPV(ctx, -INFINITE_SCORE, -alpha, depth, childPV);
            si.researching = 0;
        }
    }
    unmake(ctx.pos, undo);
    return value;
}

// Helpers with odd numbers begin one ply deeper than the main thread, so that the threads
// finish their iterations at different times and fill the table for different depths.
int helperFirstDepth(const SearchContext& ctx) { return 1 + (ctx.helper.index & 1); }

// Step 8.3 onwards: the iteration's lines, the poll interval and the end-of-iteration time
// rules. True when the search goes on with another iteration.
bool finishIteration(SearchContext& ctx, int d, const Move* rootPV) {
    SearchInfo& si = ctx.info;
    TimeControl& tc = ctx.clock;
    const SearchBounds& b = ctx.bounds;
    // Only the main thread writes its line: a helper's fill would wipe the bounds the main
    // thread's entries hold along that line.
    if (ctx.params.storePvInTable && rootPV[0] && !isHelper(ctx))
        transFillPV(*ctx.tt, ctx.pos, rootPV);

    // A helper's completed iteration, for the main thread's next one.
    if (isHelper(ctx) && !si.stop) {
        std::atomic<int>& done = ctx.helper.pool->helperDepth;
        int was = done.load(std::memory_order_relaxed);
        while (was < d && !done.compare_exchange_weak(was, d, std::memory_order_relaxed)) {}
    }
    // A helper's completed last depth goes to the main thread, which may still be on it.
    if (isHelper(ctx) && d >= b.maxDepth && !si.stop)
        poolOfferLine(*ctx.helper.pool, si.bestScore, si.seldepth, rootPV);

    reportIterationEnd(ctx, d);
    int64_t elapsed = getTime() - tc.startTime;
    // The nodes of about 3 ms, so stop and the clock are seen within that time.
    if (elapsed > 1000)
        si.pollInterval = std::max<int64_t>(1, int64_t(si.nodes * 3 / uint64_t(elapsed)));

    if (si.bestScore > MATE_BOUND) ++tc.mateIterations;
    timeEndOfIteration(tc, si);

    if (d >= MAX_PLY || d >= b.maxDepth) {
        if (!si.stop && si.mode == THINKING) si.stop = STOP_SEARCH;
        return false;
    }
    if (si.stop) return false;
    tc.olderScore = tc.prevScore;
    tc.prevScore = si.bestScore;
    return true;
}

}  // namespace

void searchRoot(SearchContext& ctx) {
    Position& pos = ctx.pos;
    SearchInfo& si = ctx.info;
    TimeControl& tc = ctx.clock;
    const SearchBounds& b = ctx.bounds;
    MoveList list;

    // Step 1. Book
    if (Move m = bookAnswer(ctx, list)) {
        si.bestMove = m;
        // The GUI may hear bestmove only after stop or ponderhit in these modes.
        if (waitsForStop(si)) waitForStop(ctx);
        return;
    }

    // Step 2. Prepare
    Move rootPV[PV_SIZE];
    pos.ply = 0;
    Move* childPV = plyAt(ctx, 1)->pv;
    memset(childPV, 0, PV_SIZE * sizeof(Move));
    rootPV[0] = MOVE_NONE;
    // The main thread ages the shared table once, before its helpers start.
    if (!isHelper(ctx)) transNewSearch(*ctx.tt);

    // Step 3. Root probe
    Move hashMove = MOVE_NONE;
    if (TransEntry entry; transRead(*ctx.tt, pos.hash, entry)) hashMove = entryMove(entry);
    if (!hashMove) timeNoHashMove(tc);

    // Steps 4 and 5. Root moves and their ordering
    si.tbPieces = tablesLoaded(ctx) ? std::min(ctx.params.tbProbeLimit, ctx.tb->largest) : 0;
    prepareRootMoves(ctx, list, hashMove);

    // Step 6. Mate or stalemate at the root
    if (list.count == 0) {
        searchNote(ctx, SearchNote::NoLegalMoves);
        boardPrint(pos, staticEval(ctx));
        reportNoMove(ctx);
        if (waitsForStop(si)) waitForStop(ctx);
        return;
    }

    // A limit may stop the search before any root move is done (go nodes 1): the answer is
    // then the move it would have searched first, never the null move.
    si.bestMove = firstRootMove(list);

    // Step 7.
    si.rootMoveCount = list.count;
    tc.olderScore = tc.prevScore = plyAt(ctx, 0)->eval = staticEval(ctx);
    Bitboard candidates = discoveredCandidates(pos, pos.side);
    // A limited strength scores its candidates exactly through the MultiPV lines, and shows as
    // many of them as MultiPV asks for.
    const bool limited = ctx.params.limitStrength;
    const StrengthLevel level = strengthLevel(ctx.params.elo);
    const int wanted = limited ? std::max(ctx.params.multiPv, level.lines) : ctx.params.multiPv;
    // MultiPV above 1 prints numbered lines even when fewer moves are legal.
    const bool multi = wanted > 1;
    const bool numbered = ctx.params.multiPv > 1;
    const int lines = multi ? std::min(wanted, list.count) : 1;
    const size_t shown = size_t(limited ? std::min(ctx.params.multiPv, lines) : lines);
    const int lineDepth = firstLineDepth(ctx);
    std::vector<RootLine> top;
    std::vector<RootLine> done;  // a limited strength's lines of its last completed iteration
    int doneDepth = 0;
    const uint64_t levelSeed = strengthMoveSeed(ctx.params.gameSeed, pos.hash);
    if (multi) top.reserve(size_t(lines) + 1);
    if (ctx.pool) poolStart(*ctx.pool, ctx);

    // Step 8. Iterations
    for (int d = 1; d <= MAX_PLY; ++d) {
        if (d == 1 && isHelper(ctx)) d = helperFirstDepth(ctx);
        // A helper keeps ahead of the main thread: the depths it completes first are the ones
        // the main thread's next iteration finds in the table.
        if (isHelper(ctx) && (ctx.helper.index & 1))
            d = std::max(d, std::min(ctx.helper.pool->mainDepth.load(std::memory_order_relaxed) + 1,
                                     int(b.maxDepth)));
        // The main thread goes on from the deepest iteration a helper completed: its table
        // entries answer that depth already.
        if (ctx.pool && d > 1 && ctx.params.multiPv == 1)
            d = std::max(d, std::min(ctx.pool->helperDepth.load(std::memory_order_relaxed) + 1,
                                     int(b.maxDepth)));
        if (ctx.pool) ctx.pool->mainDepth.store(d, std::memory_order_relaxed);
        si.iterDepth = d;
        si.seldepth = 0;
        si.bestScore = -INFINITE_SCORE;
        si.bestChanged = 0;
        si.researching = 0;
        int alpha = -INFINITE_SCORE;
        int bestPlace = 0;
        SearchReport start = reportOf(ReportKind::IterationStart);
        start.depth = d;
        searchReport(ctx, start);

        int largestNodeScore = 0;
        top.clear();
        for (int k = 0; k < list.count; ++k) {
            Move m = selectRootMove(list, k);
            si.currMoveNumber = k + 1;
            plyAt(ctx, 0)->move = pos.lastMove;
            reportCurrMove(ctx, m);

            bool check = givesCheck(pos, m, candidates);
            int depth = rootExtended(pos, m, check, list.count) ? d : d - 1;
            uint64_t nodesBefore = si.nodes;
            bool fullWindow = multi ? alpha == -INFINITE_SCORE : si.bestScore == -INFINITE_SCORE;
            int value = searchRootMove(ctx, m, check, depth, alpha, fullWindow, childPV);
            if (si.stop) break;

            // Moves that needed many nodes are searched early in the next iteration.
            list.moves[k].score = int32_t((si.nodes - nodesBefore) / 8192);
            if (list.moves[k].score > largestNodeScore) largestNodeScore = list.moves[k].score;

            if (value > si.bestScore) si.bestScore = value;
            if (multi) {
                // Every move better than the last kept line gets an exact score and a line.
                if (value <= alpha) continue;
                alpha = keepRootLine(top, lines, m, value, childPV);
                if (top[0].move == m) {
                    si.bestMove = m;
                    si.ponderMove = top[0].pv[1];
                    if (k > 0) si.bestChanged = 1;
                }
                continue;
            }
            if (value > alpha) {
                alpha = value;
                pvUpdate(rootPV, childPV, 0, m);
                if (d >= lineDepth || si.rootInTables) reportLine(ctx, d, value, rootPV);
                si.bestMove = rootPV[0];
                si.ponderMove = rootPV[1];
                if (k > 0) si.bestChanged = 1;
                bestPlace = k;
            }
        }
        // Quit ends the program at once: nothing more is said.
        if (si.quitRequested) break;
        if (si.stop == STOP_HELPER_LINE) {
            finishIteration(ctx, takeHelperLine(ctx, rootPV), rootPV);
            break;
        }
        if (multi) {
            // The kept lines lead the next iteration in their order.
            for (size_t r = 0; r < top.size(); ++r)
                for (int k = 0; k < list.count; ++k)
                    if (list.moves[k].move == top[r].move)
                        list.moves[k].score = largestNodeScore + 1024 + int(top.size() - r);
            if (!si.stop && (d >= lineDepth || si.rootInTables))
                for (size_t r = 0; r < top.size() && r < shown; ++r)
                    reportLine(ctx, d, top[r].value, top[r].pv, numbered ? int(r + 1) : 0);
            if (!top.empty()) pvUpdate(rootPV, top[0].pv, 0, top[0].move);
            if (limited && !si.stop) {
                done = top;
                doneDepth = d;
            }
        } else {
            list.moves[bestPlace].score = largestNodeScore + 1024;
        }
        // A level's budget counts once an iteration has given it a move to play; from then on
        // the main thread's duties run at every node.
        if (limited && !si.stop && !si.levelNodes) {
            si.levelNodes = strengthMoveNodes(level, levelSeed);
            ctx.bounds.nodesLimited = 1;
        }
        if (!finishIteration(ctx, d, rootPV)) break;
    }
    if (ctx.pool) poolStop(*ctx.pool);
    if (si.quitRequested) return;
    if (limited) playLevelLine(ctx, level, done, doneDepth, levelSeed);

    // Step 9. The wait
    if (waitsForStop(si)) waitForStop(ctx);
    if (limited && !si.stop && si.mode == THINKING) levelPause(ctx);
}
