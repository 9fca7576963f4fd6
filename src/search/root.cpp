// Iterative deepening driver, its progress lines, and the node tick.
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/movetext.h"
#include "book/book.h"
#include "eval/eval.h"
#include "hash/trans.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "uci/go.h"
#include "platform/output.h"

SearchIo searchIo;

namespace {

constexpr int HASH_MOVE_SCORE = 49152;
constexpr int TACTICAL_SCORE = 16384;
constexpr int LINE_SIZE = 2048;

// Appends formatted text to a line buffer; a full buffer just drops the rest.
struct LineBuffer {
    char text[LINE_SIZE];
    int length = 0;
    LineBuffer() { text[0] = '\0'; }
    template <typename... Args>
    void add(const char* format, Args... args) {
        if (length >= LINE_SIZE - 1) return;
        int n = snprintf(text + length, LINE_SIZE - length, format, args...);
        if (n > 0) length = length + n < LINE_SIZE ? length + n : LINE_SIZE - 1;
    }
    void add(const char* plain) { add("%s", plain); }
};

unsigned long long elapsedSince(int64_t start, int64_t now) {
    return now > start ? (unsigned long long)(now - start) : 0ULL;
}

void printCurrMove(const SearchInfo& si, Move m) {
    if (getTime() - si.startTime > 10000)
        outPrint(searchIo.printMask, "info currmove %s currmovenumber %d\n", moveToString(m),
                 si.currMoveNumber);
}

// The fields shared by the PV line and the end-of-iteration line, from "time" to "hashfull".
int64_t addTimeNodesHash(LineBuffer& line, EngineState& e, SearchInfo& si) {
    int64_t now = getTime();
    si.lastInfoTime = now;
    line.add("time %llu ", elapsedSince(si.startTime, now));
    line.add("nodes %llu ", (unsigned long long)si.nodes);
    line.add("hashfull %d ", transHashfull(e.tt));
    return now - si.startTime;
}

void printPVLine(EngineState& e, SearchInfo& si, int depth, int value, const Move* pv) {
    LineBuffer line;
    line.add("info depth %d seldepth %d ", depth, si.seldepth);
    if (isMateScore(value))
        line.add("score mate %d ", value > 0 ? (10001 - value) / 2 : (-value - 10000) / 2);
    else
        line.add("score cp %d ", value);
    int64_t elapsed = addTimeNodesHash(line, e, si);
    if (elapsed > 1000)
        line.add("nps %llu ", (unsigned long long)(si.nodes * 1000 / uint64_t(elapsed)));
    line.add("pv ");
    for (int k = 0; pv[k]; ++k) line.add("%s ", moveToString(pv[k]));
    line.add("\n");
    outPrint(searchIo.printMask, "%s", line.text);
}

void printIterationLine(EngineState& e, SearchInfo& si, int depth) {
    LineBuffer line;
    line.add("info depth %d ", depth);
    line.add("seldepth %d ", si.seldepth);
    int64_t elapsed = addTimeNodesHash(line, e, si);
    if (elapsed > 1000)
        line.add("nps %llu", (unsigned long long)(si.nodes * 1000 / uint64_t(elapsed)));
    line.add("\n");
    outPrint(searchIo.printMask, "%s", line.text);
}

int seventhRank(int side) { return side == WHITE ? 6 : 1; }

// Root moves that keep the full depth: checks, the only move, pushes to the seventh rank
// and recaptures on the square of the last capture.
bool rootExtended(const Position& pos, Move m, bool check, int moveCount) {
    if (check || moveCount == 1) return true;
    if (movePc(m) == PAWN && rankOf(moveTo(m)) == seventhRank(pos.side)) return true;
    return moveCapt(pos.lastMove) != 0 && moveTo(m) == moveTo(pos.lastMove);
}

void waitForStop(EngineState& e, SearchInfo& si) {
    outPrint(OUT_STDOUT | OUT_LOG, "info string Waiting for stop, quit, or ponderhit\n");
    if (!searchIo.pollInput) {
        si.status = STOPPED;
        return;
    }
    while (si.status == PONDERING || si.status == ANALYSING) inputWait(e, si);
}

bool isSearchMove(const SearchInfo& si, Move m) {
    for (int k = 0; k < 255 && si.searchMoves[k]; ++k)
        if (si.searchMoves[k] == m) return true;
    return false;
}

}  // namespace

void nodeTick(EngineState& e, SearchInfo& si) {
    ++si.nodes;
    ++si.pollCount;
    si.lineMove[e.pos.ply] = e.pos.lastMove;
    if (si.pollCount >= si.pollInterval) {
        si.pollCount = 0;
        if (searchIo.pollInput) inputPoll(e, si);
        if (si.status == STOPPED) return;
        int64_t now = getTime();
        if (now - si.lastInfoTime > 1000) {
            si.lastInfoTime = now;
            LineBuffer line;
            line.add("info ");
            if (engineOptions.uciShowCurrLine) {
                line.add("currline ");
                for (int p = 1; p <= e.pos.ply; ++p) line.add("%s ", moveToString(si.lineMove[p]));
            }
            unsigned long long ms = elapsedSince(si.startTime, now);
            line.add("time %llu ", ms);
            line.add("nodes %llu ", (unsigned long long)si.nodes);
            line.add("hashfull %d ", transHashfull(e.tt));
            line.add("nps %llu ", ms ? (unsigned long long)si.nodes * 1000 / ms : 0ULL);
            line.add("\n");
            outPrint(searchIo.printMask, "%s", line.text);
        }
        if (si.status != THINKING) return;
        if (si.timeLimited) timePoll(si);
    }
    if (si.status == THINKING && si.nodesLimited && int64_t(si.nodes) >= si.nodeLimit) {
        si.status = STOPPED;
        outPrint(OUT_LOG, "info string Aborting search: nodes spent = %llx\n",
                 (unsigned long long)si.nodes);
    }
}

void searchRoot(EngineState& e, SearchInfo& si) {
    Position& pos = e.pos;
    const EngineOptions& opt = engineOptions;
    MoveList list;

    // Step 1. Book
    if (opt.ownBook && pos.historyCount <= opt.bookMoveLimit) {
        Move m = bookMove(e.book, pos, list);
        if (m && (!si.movesLimited || isSearchMove(si, m))) {
            si.bestMove = m;
            // The GUI may hear bestmove only after stop or ponderhit in these modes.
            if (si.status == PONDERING || si.status == ANALYSING) waitForStop(e, si);
            return;
        }
    }

    // Step 2. Prepare
    Move rootPV[PV_SIZE];
    Move childPV[PV_SIZE];
    memset(childPV, 0, sizeof(childPV));
    pos.ply = 0;
    rootPV[0] = MOVE_NONE;
    si.hashMove[0] = MOVE_NONE;
    transNewSearch(e.tt);

    // Step 3. Root probe
    if (TransEntry* entry = transProbe(e.tt, pos.hash)) si.hashMove[0] = entryMove(*entry);
    if (!si.hashMove[0]) timeNoHashMove(si);

    // Step 4. Root moves
    if (si.movesLimited) {
        list.count = 0;
        for (int k = 0; k < 255 && si.searchMoves[k]; ++k) list.moves[list.count++] = {si.searchMoves[k], 0};
    } else {
        genLegal(pos, list);
    }

    // Step 5. Ordering scores
    for (int k = 0; k < list.count; ++k) {
        Move m = list.moves[k].move;
        if (m == si.hashMove[0])
            list.moves[k].score = HASH_MOVE_SCORE;
        else if (isTactical(m))
            list.moves[k].score = TACTICAL_SCORE + 6 * moveCapt(m) + moveProm(m) - movePc(m);
        else
            list.moves[k].score = 0;
    }

    // Step 6. Mate or stalemate at the root
    if (list.count == 0) {
        outPrint(OUT_LOG | OUT_DUMP, "info string No legal moves found!\n");
        boardPrint(pos);
        if (si.status == PONDERING || si.status == ANALYSING) waitForStop(e, si);
        return;
    }

    // Step 7.
    si.rootMoveCount = list.count;
    int rootEval = evaluate(pos, e.pawns, opt);
    si.olderScore = si.prevScore = si.evalStack[0] = rootEval;
    Bitboard candidates = discoveredCandidates(pos, pos.side);

    // Step 8. Iterations
    for (int d = 1; d <= MAX_PLY; ++d) {
        si.iterDepth = d;
        si.seldepth = 0;
        si.bestScore = -INFINITE_SCORE;
        si.bestChanged = 0;
        si.researching = 0;
        int alpha = -INFINITE_SCORE;
        int bestPlace = 0;
        outPrint(searchIo.printMask, "info depth %d\n", d);

        int largestNodeScore = 0;
        for (int k = 0; k < list.count; ++k) {
            int pick = k;
            for (int j = k + 1; j < list.count; ++j)
                if (list.moves[j].score > list.moves[pick].score) pick = j;
            ScoredMove chosen = list.moves[pick];
            list.moves[pick] = list.moves[k];
            list.moves[k] = chosen;
            Move m = chosen.move;
            si.currMoveNumber = k + 1;
            si.lineMove[0] = pos.lastMove;
            printCurrMove(si, m);

            bool check = givesCheck(pos, m, candidates);
            int depth = rootExtended(pos, m, check, list.count) ? d : d - 1;

            uint64_t nodesBefore = si.nodes;
            UndoInfo undo;
            make(pos, undo, m);
            int value;
            if (depth <= 0) {
                value = -quiesce(e, si, -INFINITE_SCORE, -alpha, 0, childPV);
            } else if (si.bestScore == -INFINITE_SCORE) {
                value = -searchPV(e, si, -INFINITE_SCORE, -alpha, depth, childPV);
            } else {
                value = check ? -searchCheck(e, si, -alpha, depth, childPV, NODE_CUT | NODE_NULL)
                              : -searchZero(e, si, -alpha, depth, childPV, NODE_CUT | NODE_NULL);
                if (si.status != STOPPED && value > alpha) {
                    si.researching = 1;
                    printCurrMove(si, m);
                    value = -searchPV(e, si, -INFINITE_SCORE, -alpha, depth, childPV);
                    si.researching = 0;
                }
            }
            unmake(pos, undo);
            if (si.status == STOPPED) break;

            list.moves[k].score = int32_t((si.nodes - nodesBefore) / 8192);
            if (list.moves[k].score > largestNodeScore) largestNodeScore = list.moves[k].score;

            if (value > si.bestScore) si.bestScore = value;
            if (value > alpha) {
                alpha = value;
                pvUpdate(rootPV, childPV, 0, m);
                if (d >= 8) printPVLine(e, si, d, value, rootPV);
                si.bestMove = rootPV[0];
                si.ponderMove = rootPV[1];
                if (k > 0) si.bestChanged = 1;
                bestPlace = k;
            }
        }

        list.moves[bestPlace].score = largestNodeScore + 1024;
        if (opt.fillHashWithPV && rootPV[0]) transFillPV(e.tt, pos, rootPV);

        printIterationLine(e, si, d);
        int64_t elapsed = getTime() - si.startTime;
        // The nodes of about 10 ms, so stop and the clock are seen within that time.
        if (elapsed > 1000) si.pollInterval = int64_t(si.nodes * 10 / uint64_t(elapsed));

        if (si.bestScore > MATE_BOUND) ++si.mateIterations;
        if ((si.status == THINKING || si.status == PONDERING) && si.timeLimited)
            timeEndOfIteration(si);

        if (d >= MAX_PLY || d >= si.maxDepth) {
            if (si.status == THINKING) {
                si.status = STOPPED;
                return;
            }
            if (si.status == PONDERING || si.status == ANALYSING) break;
            return;
        }
        if (si.status == STOPPED) return;
        si.olderScore = si.prevScore;
        si.prevScore = si.bestScore;
    }

    // Step 9. The wait
    waitForStop(e, si);
}
