// Helper threads of a search: each runs the same iterative deepening on its own context and
// pawn table, sharing only the transposition table with the main thread, which alone reports,
// keeps the clock and reads the input.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/thread.h"
#include "search/context.h"

struct HelperThread {
    SearchContext ctx;
    PawnTable pawns;
    SystemThread thread;
    // Published by the helper, summed by the main thread: its nodes and its table answers.
    alignas(64) std::atomic<uint64_t> nodes{0};
    std::atomic<uint64_t> tbHits{0};
};

struct SearchPool {
    std::vector<HelperThread*> helpers;  // by pointer: a running thread must not move
    std::mutex mutex;
    std::condition_variable wake;    // a new search or the end, for the helpers
    std::condition_variable parked;  // the last helper done, for the main thread
    uint64_t generation = 0;         // one step per search started
    int running = 0;
    bool ending = false;
    std::atomic<bool> stop{false};
    // A search to a fixed depth ends when any thread completes that depth: the first helper to
    // get there hands its line to the main thread. 0 open, 1 being written, 2 ready.
    std::atomic<int> handOver{0};
    std::atomic<int> mainDepth{0};    // the main thread's current iteration
    std::atomic<int> helperDepth{0};  // the deepest iteration a helper completed
    bool handOverAllowed = false;  // one line searched: the helpers' lines answer the same question
    int handOverScore = 0;
    int handOverSeldepth = 0;
    Move handOverPV[MAX_PLY + 1];
};

// Ends every helper and starts `count` new ones (0: none, as at quit).
void poolResize(SearchPool& pool, int count);
int poolSize(const SearchPool& pool);
// The fewest pieces on the board for which the helpers search.
constexpr int HELPERS_MIN_PIECES = 5;
// Starts the helpers on the main context's position, limits and settings (with fewer than
// HELPERS_MIN_PIECES pieces the main thread searches alone).
void poolStart(SearchPool& pool, const SearchContext& main);
// Stops the helpers and waits until every one is parked again.
void poolStop(SearchPool& pool);
// A helper that completed the last depth offers its line; only the first offer is kept.
void poolOfferLine(SearchPool& pool, int score, int seldepth, const Move* pv);
// True when a helper's line is ready for the main thread.
inline bool poolLineReady(const SearchPool& pool) {
    return pool.handOver.load(std::memory_order_acquire) == 2;
}
// The nodes the helpers searched in the current or last search.
uint64_t poolNodes(const SearchPool& pool);
uint64_t poolTbHits(const SearchPool& pool);
// Empties the helpers' pawn tables (with the shared table, as ucinewgame does).
void poolClearTables(SearchPool& pool);
