#include "search/context.h"

#include <cstring>

void searchInfoInit(SearchInfo& si, int64_t now) {
    // Zeroing the whole record first keeps the per-ply tables free of stale data, so two
    // searches of the same position visit the same nodes.
    memset(&si, 0, sizeof(si));
    si.status = STOPPED;
    si.maxDepth = MAX_PLY;
    si.pollInterval = 8192;
    si.startTime = now;
    si.lastInfoTime = now;
    si.olderScore = -INFINITE_SCORE;
    si.prevScore = -INFINITE_SCORE;
    si.bestScore = -INFINITE_SCORE;
}

void searchStart(SearchContext& ctx, const Position& pos, TransTable& tt, PawnTable& pawns,
                 Book* book, const SearchParams& params, SearchHost host, int64_t now) {
    ctx.pos = pos;
    ctx.tt = &tt;
    ctx.pawns = &pawns;
    ctx.book = book;
    ctx.params = params;
    evalCacheUse(ctx.evals, params.eval);
    ctx.host = host;
    ctx.pool = nullptr;
    ctx.helper = HelperLink{};
    searchInfoInit(ctx.info, now);
    memset(&ctx.heur, 0, sizeof(ctx.heur));
}
