/*
 * Runs each bench position through a full search on the engine's own context and adds up nodes,
 * time and tablebase hits. Each pass empties the hash, sets up the position, starts the search,
 * attaches the engine's resources and depth limit, and only then searches the root. The counters
 * are read from the context before the next pass reuses it.
 */
#include "uci/bench.h"

#include <cstdio>
#include <iterator>

#include "board/movetext.h"
#include "platform/output.h"
#include "search/search.h"

void benchRun(EngineState& e, int depth) {
    const int count = int(std::size(benchPositions));
    uint64_t totalNodes = 0;
    uint64_t totalTbHits = 0;
    int64_t totalTime = 0;
    for (int k = 0; k < count; ++k) {
        engineClearHash(e);
        positionFromFen(e.pos, benchPositions[k]);
        // Taken after the hash is cleared, so that clearing does not count towards the time or the
        // speed.
        int64_t start = getTime();
        SearchContext& ctx = e.search;
        searchStart(ctx, e.pos, e.tt, e.pawns, &e.book, e.params, SearchHost{}, start);
        ctx.tb = &e.tb;
        ctx.net = engineSearchNet(e);
        ctx.pool = &e.pool;
        SearchLimits limits;
        limits.depth = depth;
        searchSetLimits(ctx, limits);
        searchRoot(ctx);
        const SearchInfo& si = ctx.info;
        int64_t elapsed = getTime() - start;
        uint64_t nodes = searchNodes(ctx);
        totalNodes += nodes;
        totalTime += elapsed;
        printf("Position %2d/%d: bestmove %-5s score %6d nodes %10llu time %6lld  %s\n", k + 1,
               count, moveToString(si.bestMove).c_str(), si.bestScore, (unsigned long long)nodes,
               (long long)elapsed, benchPositions[k]);
        totalTbHits += searchTbHits(ctx);
    }
    printf("\nTotal time (ms): %lld\n", (long long)totalTime);
    printf("Nodes searched: %llu\n", (unsigned long long)totalNodes);
    // A total of 0 ms is taken as 1 to avoid dividing by zero; 500000 nodes in 250 ms print
    // 2000000.
    printf("Nodes/second: %llu\n",
           (unsigned long long)(totalNodes * 1000 / uint64_t(totalTime > 0 ? totalTime : 1)));
    if (e.tb.tables > 0) printf("Tablebase hits: %llu\n", (unsigned long long)totalTbHits);
}
