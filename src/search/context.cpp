#include "search/context.h"

#include <cstring>

#include "search/strength.h"
#include "search/timeman.h"

void searchInfoInit(SearchInfo& si) {
    memset(&si, 0, sizeof(si));
    si.mode = THINKING;
    si.stop = SEARCHING;
    // Few nodes at first: the main thread learns at its polls what a node costs.
    si.pollInterval = 64;
    si.bestScore = -INFINITE_SCORE;
}

void timeControlInit(TimeControl& tc, int64_t now) {
    memset(&tc, 0, sizeof(tc));
    tc.startTime = now;
    tc.lastInfoTime = now;
    tc.olderScore = -INFINITE_SCORE;
    tc.prevScore = -INFINITE_SCORE;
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
    ctx.tb = nullptr;
    ctx.net = nullptr;
    nnueStackClear(ctx.nnue);
    ctx.helper = HelperLink{};
    searchSetRole(ctx, ThreadRole::Main);
    memset(&ctx.bounds, 0, sizeof(ctx.bounds));
    ctx.bounds.maxDepth = MAX_PLY;
    timeControlInit(ctx.clock, now);
    searchInfoInit(ctx.info);
    ctx.info.lastPollTime = now;
    memset(&ctx.heur, 0, sizeof(ctx.heur));
    // No killer or evaluation of an earlier search: two searches of the same position visit the
    // same nodes.
    memset(ctx.plies, 0, sizeof(ctx.plies));
}

void searchSetLimits(SearchContext& ctx, const SearchLimits& limits) {
    SearchBounds& b = ctx.bounds;
    TimeControl& tc = ctx.clock;
    for (int k = 0; k < MAX_MOVES; ++k) b.searchMoves[k] = limits.searchMoves[k];
    if (limits.infinite) {
        b.depthLimited = 1;
        b.maxDepth = MAX_PLY;
        searchNote(ctx, SearchNote::Infinite);
    }
    if (limits.depth > 0) {
        b.depthLimited = 1;
        b.maxDepth = limits.depth;
        searchNote(ctx, SearchNote::DepthLimit, limits.depth);
    }
    if (limits.mate > 0) {
        int64_t plies = int64_t(limits.mate) * 2 - 1;
        if (plies > INT32_MAX) plies = INT32_MAX;
        b.depthLimited = 1;
        b.maxDepth = int32_t(plies);
        searchNote(ctx, SearchNote::MateLimit, b.maxDepth);
    }
    if (limits.nodes > 0) {
        b.nodesLimited = 1;
        b.nodeLimit = limits.nodes;
        searchNote(ctx, SearchNote::NodeLimit, limits.nodes);
    }
    if (b.searchMoves[0]) {
        b.movesLimited = 1;
        searchNote(ctx, SearchNote::MovesLimited);
    }
    if (limits.moveTime > 0) {
        tc.timeLimited = 1;
        tc.allotted = limits.moveTime;
        tc.softStop = tc.hardStop = tc.startTime + limits.moveTime;
        searchNote(ctx, SearchNote::MoveTime, limits.moveTime);
    }
    // A negative increment is no increment: it must not eat into the clock twice. A clock
    // given at or below zero is a flag about to fall, not a missing clock: no time is usable
    // and the move is due at once.
    if (limits.time > 0 || limits.clock) {
        timeAllot(tc, limits.time > 0 ? limits.time : 0, limits.inc < 0 ? 0 : limits.inc,
                  limits.movesToGo, limits.ponder, ctx.params.timeBufferMs);
        searchNote(ctx, SearchNote::TimeLimits, tc.allotted, tc.hardStop - tc.startTime);
    }
    // A limited strength's nodes decide its move; the clock only bounds them, without extensions.
    if (ctx.params.limitStrength && tc.timeLimited)
        tc.softStop = tc.hardStop = strengthDeadline(tc.startTime, tc.allotted, tc.hardStop);

    if (limits.infinite) {
        ctx.info.mode = ANALYSING;
        searchNote(ctx, SearchNote::StatusAnalysing);
    } else if (limits.ponder) {
        ctx.info.mode = PONDERING;
        searchNote(ctx, SearchNote::StatusPondering);
    } else {
        ctx.info.mode = THINKING;
        searchNote(ctx, SearchNote::StatusThinking);
    }
}
