// The go command: limits from the line, the search, and the answer.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/movetext.h"
#include "movegen/movegen.h"
#include "platform/output.h"
#include "platform/text.h"
#include "search/search.h"
#include "search/timeman.h"
#include "uci/engine.h"

namespace {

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
    return p ? clampToInt32(readDecimal(p)) : 0;
}

}  // namespace

bool goCommand(EngineState& e, char* line) {
    SearchContext& ctx = e.search;
    // Options first, so a "Time Buffer" set before this go counts for its allotment.
    optionsRead(e.options, e.params);
    searchStart(ctx, e.pos, e.tt, e.pawns, &e.book, e.params, e.host, getTime());
    ctx.pool = &e.pool;
    SearchInfo& si = ctx.info;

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
    if (time > 0) timeAllot(si, time, inc, movesToGo, ponder, e.params.timeBufferMs);

    if (infinite) {
        si.status = ANALYSING;
        outPrint(OUT_LOG, "info string Search status is ANALYSING\n");
        engineClearHash(e);
    } else if (ponder) {
        si.status = PONDERING;
        outPrint(OUT_LOG, "info string Search status is PONDERING\n");
    } else {
        si.status = THINKING;
        outPrint(OUT_LOG, "info string Search status is THINKING\n");
    }

    searchRoot(ctx);
    if (si.quitRequested) return false;

    if (si.bestMove) {
        const std::string best = moveToString(si.bestMove);
        if (si.ponderMove)
            outPrint(OUT_STDOUT | OUT_LOG, "bestmove %s ponder %s\n\n", best.c_str(),
                     moveToString(si.ponderMove).c_str());
        else
            outPrint(OUT_STDOUT | OUT_LOG, "bestmove %s\n\n", best.c_str());
    } else {
        outPrint(OUT_STDOUT | OUT_LOG, "info string No legal move found. Start a new game.\n");
        // The null move: a GUI waits for bestmove even when the game is over.
        outPrint(OUT_STDOUT | OUT_LOG, "bestmove 0000\n\n");
    }
    return true;
}
