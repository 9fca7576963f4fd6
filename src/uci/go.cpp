// The go command and the rules of time control.
#include "uci/go.h"

#include <cctype>
#include <cstring>

#include "board/movetext.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "platform/output.h"

namespace {
constexpr int MOVES_TO_GO = 30;
constexpr int DROP_FOR_EXTENSION = 30;

// The decimal integer at p (blanks, optional sign, digits); 0 when none can be read.
// Values past the 32-bit range are held at its ends.
int32_t readNumber(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t v = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
        if (v <= INT32_MAX) v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return int32_t(v);
}

// The text one character past the keyword (its separator), or null when the keyword is
// absent or ends the line.
const char* afterKeyword(const char* params, const char* keyword) {
    const char* p = strstr(params, keyword);
    if (!p) return nullptr;
    p += strlen(keyword);
    return *p ? p + 1 : p;
}

int32_t parameter(const char* params, const char* keyword) {
    const char* p = afterKeyword(params, keyword);
    return p ? readNumber(p) : 0;
}

// A drop of 30 cp buys half the allotment, each further 10 cp another half.
int64_t dropExtension(const SearchInfo& si, int32_t drop) {
    return si.allotted * ((drop - 20) / 10) / 2;
}

void setAllotment(SearchInfo& si, int64_t time, int64_t inc, int64_t movesToGo, bool ponder) {
    si.timeLimited = 1;
    int64_t usable = time * 95 / 100 - engineOptions.timeBuffer;
    if (usable <= 0) usable = 0;
    if (movesToGo < 1 || movesToGo > MOVES_TO_GO) movesToGo = MOVES_TO_GO;
    int64_t base = usable / movesToGo + inc * 4 / 5;
    int64_t max = ponder ? base + base / 4 : base;
    if (max > usable) max = usable;
    int64_t abs = inc * 4 / 5 + usable * 2 / 5;
    if (abs < max) abs = max;
    if (abs > usable) abs = usable;
    outPrint(OUT_LOG, "info string Time is limited: ");
    outPrint(OUT_LOG, "max = %lld, ", (long long)max);
    outPrint(OUT_LOG, "abs = %lld\n", (long long)abs);
    si.allotted = max;
    si.softStop = si.startTime + max;
    si.hardStop = si.startTime + abs;
}

void logTimeExtended(const SearchInfo& si, int64_t now) {
    outPrint(OUT_LOG, "info string Time is extended in search: time = %lld\n",
             (long long)(now - si.startTime));
}

void abortOnTime(SearchInfo& si, int64_t now) {
    si.status = STOPPED;
    outPrint(OUT_LOG, "info string Aborting search: time spent = %lld\n",
             (long long)(now - si.startTime));
}
}  // namespace

void goCommand(EngineState& e, char* line) {
    static SearchInfo si;
    searchInfoInit(si, getTime());

    size_t length = strlen(line);
    const char* params = line + (length >= 3 ? 3 : length);
    bool infinite = strstr(params, "infinite") != nullptr;
    bool ponder = strstr(params, "ponder") != nullptr;
    int32_t wtime = parameter(params, "wtime");
    int32_t btime = parameter(params, "btime");
    int32_t winc = parameter(params, "winc");
    int32_t binc = parameter(params, "binc");
    int32_t movesToGo = parameter(params, "movestogo");
    int32_t depth = parameter(params, "depth");
    int32_t nodes = parameter(params, "nodes");
    int32_t mate = parameter(params, "mate");
    int32_t movetime = parameter(params, "movetime");

    if (const char* moves = afterKeyword(params, "searchmoves")) {
        MoveList list;
        genLegal(e.pos, list);
        searchMovesRead(list, moves, si.searchMoves);
    }

    // Options first, so a "Time Buffer" set before this go counts for its allotment.
    optionsRead(engineOptions);

    if (infinite) {
        si.depthLimited = 1;
        si.maxDepth = MAX_PLY;
        outPrint(OUT_LOG, "info string Infinite\n");
    }
    if (depth > 0) {
        si.depthLimited = 1;
        si.maxDepth = depth;
        outPrint(OUT_LOG, "info string Depth is limited to %d half moves\n", depth);
    }
    if (mate > 0) {
        int64_t plies = int64_t(mate) * 2 - 1;
        if (plies > INT32_MAX) plies = INT32_MAX;
        si.depthLimited = 1;
        si.maxDepth = int32_t(plies);
        outPrint(OUT_LOG, "info string Mate in %d half moves\n", si.maxDepth);
    }
    if (nodes > 0) {
        si.nodesLimited = 1;
        si.nodeLimit = nodes;
        outPrint(OUT_LOG, "info string Nodes is limited to %d positions\n", nodes);
    }
    if (si.searchMoves[0]) {
        si.movesLimited = 1;
        outPrint(OUT_LOG, "info string Moves is limited\n");
    }
    if (movetime > 0) {
        si.timeLimited = 1;
        si.allotted = movetime;
        si.softStop = si.hardStop = si.startTime + movetime;
        outPrint(OUT_LOG, "info string Fixed time per move: %d ms\n", movetime);
    }
    int64_t time = e.pos.side == WHITE ? wtime : btime;
    int64_t inc = e.pos.side == WHITE ? winc : binc;
    // A negative increment is no increment: it must not eat into the clock twice.
    if (inc < 0) inc = 0;
    if (time > 0) setAllotment(si, time, inc, movesToGo, ponder);

    if (infinite) {
        si.status = ANALYSING;
        outPrint(OUT_LOG, "info string Search status is ANALYSING\n");
        transClear(e.tt);
        pawnTableClear(e.pawns);
    } else if (ponder) {
        si.status = PONDERING;
        outPrint(OUT_LOG, "info string Search status is PONDERING\n");
    } else {
        si.status = THINKING;
        outPrint(OUT_LOG, "info string Search status is THINKING\n");
    }

    searchRoot(e, si);

    if (si.bestMove) {
        char best[16];
        snprintf(best, sizeof best, "%s", moveToString(si.bestMove));
        if (si.ponderMove)
            outPrint(OUT_STDOUT | OUT_LOG, "bestmove %s ponder %s\n\n", best,
                     moveToString(si.ponderMove));
        else
            outPrint(OUT_STDOUT | OUT_LOG, "bestmove %s\n\n", best);
    } else {
        outPrint(OUT_STDOUT | OUT_LOG, "info string No legal move found. Start a new game.\n");
        // The null move: a GUI waits for bestmove even when the game is over.
        outPrint(OUT_STDOUT | OUT_LOG, "bestmove 0000\n\n");
    }
}

void timeExtend(SearchInfo& si, int64_t x) {
    int64_t target = si.softStop + x;
    si.softStop = target < si.hardStop ? target : si.hardStop;
}

void timeNoHashMove(SearchInfo& si) { timeExtend(si, si.allotted / 2); }

void timeEndOfIteration(SearchInfo& si) {
    if ((si.status != THINKING && si.status != PONDERING) || !si.timeLimited) return;
    if (si.iterDepth >= 8 && (si.rootMoveCount == 1 || si.mateIterations >= 3) &&
        si.status == THINKING) {
        si.status = STOPPED;
        return;
    }
    if (getTime() - si.startTime >= si.allotted / 2) {
        if (si.prevScore >= si.bestScore + DROP_FOR_EXTENSION)
            timeExtend(si, dropExtension(si, si.prevScore - si.bestScore));
        else if (si.bestChanged)
            timeExtend(si, si.allotted / 2);
    }
}

void timePoll(SearchInfo& si) {
    if (si.status != THINKING || !si.timeLimited) return;
    int64_t now = getTime();
    if (now <= si.softStop) return;
    if (now >= si.hardStop) {
        abortOnTime(si, now);
        return;
    }
    // No root move finished yet in this iteration: compare the two iterations before it.
    if (si.bestScore == -INFINITE_SCORE) {
        if (si.olderScore >= si.prevScore + DROP_FOR_EXTENSION) {
            timeExtend(si, dropExtension(si, si.olderScore - si.prevScore));
            logTimeExtended(si, now);
            return;
        }
    } else if (si.prevScore >= si.bestScore + DROP_FOR_EXTENSION) {
        timeExtend(si, dropExtension(si, si.prevScore - si.bestScore));
        logTimeExtended(si, now);
        return;
    }
    if (si.researching || si.bestChanged) {
        timeExtend(si, si.allotted / 2);
        logTimeExtended(si, now);
    } else {
        abortOnTime(si, now);
    }
}

void ponderHit(SearchInfo& si) {
    bool enough = si.iterDepth >= 8 && (si.rootMoveCount == 1 || si.mateIterations >= 3);
    if (enough || getTime() > si.hardStop) {
        si.status = STOPPED;
        outPrint(OUT_LOG, "info string Has searched enough the ponder move: aborting\n");
    } else {
        si.status = THINKING;
        outPrint(OUT_LOG, "info string Switch from pondering to thinking\n");
    }
}
