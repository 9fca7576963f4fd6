// Helper threads of a search: each runs the same iterative deepening on its own context and
// pawn table, sharing only the transposition table with the main thread, which alone prints,
// keeps the clock and reads the input.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "search/context.h"

struct HelperThread {
    SearchContext ctx;
    PawnTable pawns;
    std::thread thread;
    alignas(64) std::atomic<uint64_t> nodes{0};  // published by the helper, summed by the main thread
};

struct SearchPool {
    std::vector<HelperThread*> helpers;  // by pointer: a running thread must not move
    std::mutex mutex;
    std::condition_variable wake;        // a new search or the end, for the helpers
    std::condition_variable parked;      // the last helper done, for the main thread
    uint64_t generation = 0;             // one step per search started
    int running = 0;
    bool ending = false;
    std::atomic<bool> stop{false};
    std::atomic<int> mainDepth{0};  // the main thread's current iteration
    // The deepest iteration a helper completed and its line: the main thread answers with it
    // when it is still on that depth, and goes on from there. Written and read under lineLock;
    // lineDepth is also read alone, as the cheap test of the main thread's node tick.
    std::mutex lineLock;
    std::atomic<int> lineDepth{0};
    bool linesShared = false;  // one line searched (MultiPV 1): the helpers answer the same question
    int lineScore = 0;
    int lineSeldepth = 0;
    Move linePV[MAX_PLY + 1];
};

// Ends every helper and starts `count` new ones (0: none, as at quit).
void poolResize(SearchPool& pool, int count);
int poolSize(const SearchPool& pool);
// Starts the helpers on the main context's position, limits and settings.
void poolStart(SearchPool& pool, const SearchContext& main);
// Stops the helpers and waits until every one is parked again.
void poolStop(SearchPool& pool);
// A helper that completed an iteration offers its line; it is kept when deeper than the kept one.
void poolOfferLine(SearchPool& pool, int depth, int score, int seldepth, const Move* pv);
// The kept line (into pv, PV_SIZE moves); returns its depth, 0 when there is none.
int poolTakeLine(SearchPool& pool, int& score, int& seldepth, Move* pv);
// The nodes the helpers searched in the current or last search.
uint64_t poolNodes(const SearchPool& pool);
// Empties the helpers' pawn tables (with the shared table, as ucinewgame does).
void poolClearTables(SearchPool& pool);
