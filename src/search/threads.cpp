#include "search/threads.h"

#include "search/search.h"

namespace {

// A helper waits for the search after the one current at its start: a count of zero would
// send a new helper into a search it was never given once any search had run.
void helperMain(SearchPool* pool, HelperThread* h, uint64_t seen) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(pool->mutex);
            pool->wake.wait(lock, [&] { return pool->ending || pool->generation != seen; });
            if (pool->ending) return;
            seen = pool->generation;
        }
        searchRoot(h->ctx);
        h->nodes.store(h->ctx.info.nodes, std::memory_order_relaxed);
        h->tbHits.store(h->ctx.info.tbHits, std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(pool->mutex);
        if (--pool->running == 0) pool->parked.notify_all();
    }
}

}  // namespace

void poolResize(SearchPool& pool, int count) {
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.ending = true;
    }
    pool.wake.notify_all();
    for (HelperThread* h : pool.helpers) {
        threadJoin(h->thread);
        pawnTableFree(h->pawns);
        delete h;
    }
    pool.helpers.clear();
    pool.ending = false;
    for (int i = 0; i < count; ++i) {
        auto* h = new HelperThread;
        const uint64_t seen = pool.generation;
        // A helper the system will not start is left out: the search runs with those it has.
        if (!threadStart(h->thread, [&pool, h, seen] { helperMain(&pool, h, seen); })) {
            delete h;
            break;
        }
        pool.helpers.push_back(h);
    }
}

int poolSize(const SearchPool& pool) { return int(pool.helpers.size()); }

void poolStart(SearchPool& pool, const SearchContext& main) {
    // What the last search's helpers left (an offered line, a completed depth) is cleared even
    // when there are no helpers now: the main thread reads both at every search.
    pool.stop.store(false, std::memory_order_relaxed);
    pool.handOver.store(0, std::memory_order_relaxed);
    pool.mainDepth.store(1, std::memory_order_relaxed);
    pool.helperDepth.store(0, std::memory_order_relaxed);
    if (pool.helpers.empty()) return;
    // Four pieces or fewer: the helpers stay parked. Nearly every node of such a tree is a
    // transposition or a repetition; one thread's tree holds together through the draws its own
    // lines find, but the threads' lines, met through the shared table, broke it up: KQK to
    // depth 14 took 6 to 18 times the nodes of one thread, KQKR to depth 12 up to 8 times.
    if (popcount(main.pos.occupied[2]) <= HELPERS_MIN_PIECES - 1) {
        for (HelperThread* h : pool.helpers) {
            h->nodes.store(0, std::memory_order_relaxed);
            h->tbHits.store(0, std::memory_order_relaxed);
        }
        return;
    }
    pool.handOverAllowed = main.params.multiPv == 1;
    int index = 0;
    for (HelperThread* h : pool.helpers) {
        // The same pawn table size as the main thread's; the entries are the helper's own.
        if (h->pawns.count != main.pawns->count) {
            uint64_t bits = 0;
            while ((uint64_t(1) << bits) < main.pawns->count) ++bits;
            if (!pawnTableAllocate(h->pawns, bits)) pawnTableAllocate(h->pawns, PAWN_MIN_BITS);
        }
        SearchContext& ctx = h->ctx;
        searchStart(ctx, main.pos, *main.tt, h->pawns, nullptr, main.params, SearchHost{},
                    main.clock.startTime);
        // One line each: the helpers only fill the table for the main thread's lines.
        ctx.params.multiPv = 1;
        ctx.bounds.movesLimited = main.bounds.movesLimited;
        for (int k = 0; k < MAX_MOVES; ++k) ctx.bounds.searchMoves[k] = main.bounds.searchMoves[k];
        ctx.bounds.depthLimited = 1;
        // No deeper than the main thread may go: the table keeps mate scores as the searches
        // return them, and lines far deeper than the main thread's mislead its bounds.
        ctx.bounds.maxDepth = main.bounds.maxDepth;
        ctx.info.mode = ANALYSING;
        ctx.helper = HelperLink{&pool.stop, &h->nodes, &h->tbHits, &pool, ++index};
        ctx.tb = main.tb;
        ctx.net = main.net;
        searchSetRole(ctx, ThreadRole::Helper);
        h->nodes.store(0, std::memory_order_relaxed);
        h->tbHits.store(0, std::memory_order_relaxed);
    }
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.running = int(pool.helpers.size());
        ++pool.generation;
    }
    pool.wake.notify_all();
}

void poolOfferLine(SearchPool& pool, int score, int seldepth, const Move* pv) {
    if (!pool.handOverAllowed) return;
    int open = 0;
    if (!pool.handOver.compare_exchange_strong(open, 1, std::memory_order_acq_rel)) return;
    pool.handOverScore = score;
    pool.handOverSeldepth = seldepth;
    int k = 0;
    for (; k < MAX_PLY && pv[k]; ++k) pool.handOverPV[k] = pv[k];
    pool.handOverPV[k] = MOVE_NONE;
    pool.handOver.store(2, std::memory_order_release);
}

void poolStop(SearchPool& pool) {
    if (pool.helpers.empty()) return;
    pool.stop.store(true, std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.parked.wait(lock, [&] { return pool.running == 0; });
}

uint64_t poolNodes(const SearchPool& pool) {
    uint64_t sum = 0;
    for (const HelperThread* h : pool.helpers) sum += h->nodes.load(std::memory_order_relaxed);
    return sum;
}

uint64_t poolTbHits(const SearchPool& pool) {
    uint64_t sum = 0;
    for (const HelperThread* h : pool.helpers) sum += h->tbHits.load(std::memory_order_relaxed);
    return sum;
}

void poolClearTables(SearchPool& pool) {
    for (HelperThread* h : pool.helpers) pawnTableClear(h->pawns);
}
