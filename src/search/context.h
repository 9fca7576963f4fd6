// The search context: everything one search reads and writes, passed explicitly to every
// search function, and the narrow boundary through which a search talks to its caller.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "book/book.h"
#include "eval/evalcache.h"
#include "eval/pawntable.h"
#include "hash/trans.h"
#include "movegen/picker.h"
#include "nnue/accumulator.h"
#include "search/params.h"
#include "search/report.h"
#include "tb/syzygy.h"

// What a search is for: THINKING answers when its iterations end; PONDERING and ANALYSING wait
// for ponderhit or stop first. Ponderhit turns PONDERING into THINKING.
enum SearchMode : int32_t { THINKING = 1, PONDERING = 2, ANALYSING = 3 };

// Why a search stops; SEARCHING while it runs, and every node search returns at once on any
// other value. STOP_SEARCH ends the search: stop, quit, a ponderhit with enough searched, the
// clock, the node limit, the last depth of a thinking search, a helper's pool. The other two end
// only the iterations of the main thread: its last depth, which a helper completed first and
// whose line answers, and a limited strength's node budget, spent; a pondering or analysing
// search then still waits for stop or ponderhit, and a limited strength takes its pause.
enum SearchStop : int32_t { SEARCHING = 0, STOP_SEARCH, STOP_HELPER_LINE, STOP_LEVEL_BUDGET };

// What arrived on the input during a search.
enum class InputEvent { None, Stop, PonderHit, Quit, IsReady };

// The caller's side of the boundary; either hook may be null (a silent search that reads no
// input, as the tools and tests run it).
struct SearchHost {
    void* user = nullptr;
    // What the search has to say, as a record (search/report.h); the host writes its text.
    void (*report)(void* user, const SearchReport& record) = nullptr;
    // The next command that arrived, waiting up to waitMs for one; None when there is none.
    InputEvent (*poll)(void* user, int waitMs) = nullptr;
};

// What bounds one search, taken from its SearchLimits; every thread of the search reads it.
struct SearchBounds {
    int32_t depthLimited;
    int32_t maxDepth;
    int32_t movesLimited;
    int32_t nodesLimited;
    int64_t nodeLimit;
    Move searchMoves[MAX_MOVES];
};

// The main thread's clock: the allotment, the stops it moves, and the scores of the earlier
// iterations that decide whether a timed search gets more time. A helper keeps no clock.
struct TimeControl {
    int32_t timeLimited;
    int64_t allotted;
    int64_t softStop;
    int64_t hardStop;
    int64_t startTime;
    int64_t lastInfoTime;
    int32_t olderScore;
    int32_t prevScore;
    int32_t mateIterations;
};

// One thread's own search: its mode and stop, counters and the current iteration's result.
struct SearchInfo {
    SearchMode mode;
    // This thread's own, read at every node; a helper copies its pool's flag at its ticks.
    SearchStop stop;
    int64_t pollCount;
    int64_t pollInterval;
    int64_t lastPollTime;  // the main thread's last look at its input
    uint64_t nodes;
    uint64_t tbHits;         // positions the endgame tables answered
    int32_t tbPieces;        // nodes with at most this many pieces probe the tables; 0: none
    bool rootInTables;       // the root's moves were ranked by the tables
    int32_t rootTableScore;  // the root's outcome by the tables, shown instead of the search's
    int32_t bestScore;
    int32_t currMoveNumber;
    int32_t bestChanged;
    int32_t researching;
    int32_t iterDepth;
    int32_t seldepth;
    int32_t rootMoveCount;
    Move bestMove;
    Move ponderMove;
    bool helperLine;     // the answer is a helper's completed last depth
    bool quitRequested;  // quit arrived: unwind without an answer
    int64_t levelNodes;  // a limited strength's node budget, once its first iteration is done
};

// A pondering or analysing search that nothing stopped waits for stop or ponderhit before it
// answers. A helper's line or a level's budget ended only the iterations: the driver clears
// those stops before it asks.
inline bool waitsForStop(const SearchInfo& si) {
    return !si.stop && (si.mode == PONDERING || si.mode == ANALYSING);
}

// The limits of one search, as go gives them; the tools and the tests fill the same record.
// Zero (or false) means no such limit.
struct SearchLimits {
    bool infinite = false;  // analyse until stop
    bool ponder = false;    // search on the opponent's time until ponderhit or stop
    int32_t depth = 0;      // plies
    int32_t mate = 0;       // a mate in this many moves: 2 * mate - 1 plies
    int32_t nodes = 0;
    int32_t moveTime = 0;  // milliseconds for this move
    int64_t time = 0;      // the clock of the side to move, in milliseconds
    bool clock = false;    // that clock was given: at or below zero, no time is left
    int64_t inc = 0;       // its increment
    int32_t movesToGo = 0;
    Move searchMoves[MAX_MOVES] = {};  // the root moves to choose from, ended by a 0
};

// Room of a principal-variation array: one move per ply and the terminating 0.
constexpr int PV_SIZE = MAX_PLY + 1;

// One ply of the line being searched: what the node at that ply shows its children (its static
// evaluation, the move that led to it), keeps for its siblings (the killers) and hands its
// parent (its line).
struct PlyState {
    Move move;         // the move that led here, for the periodic line's current line
    int32_t eval;      // the static evaluation; a child's recapture test reads its parent's
    Move killers[2];   // the quiet moves that last cut at this ply, the latest first
    Move pv[PV_SIZE];  // the node's line, indexed by ply like every line: its move at [ply]
};

struct SearchPool;

// What a thread does in a search: the main thread polls the input, keeps the clock, reports and
// answers; a helper searches silently and is stopped by the main thread.
enum class ThreadRole { Main, Helper };

// What a helper thread shares with the main thread; all null in the main thread's context.
struct HelperLink {
    const std::atomic<bool>* stop = nullptr;  // set by the main thread
    std::atomic<uint64_t>* nodes = nullptr;   // this helper's count, read by the main thread
    std::atomic<uint64_t>* tbHits = nullptr;  // its table answers, likewise
    SearchPool* pool = nullptr;               // where a completed last depth is handed over
    int index = 0;                            // 1, 2, ...: varies the depths searched
};

struct SearchContext {
    Position pos;      // the searched position, a copy of the caller's
    TransTable* tt;    // shared
    PawnTable* pawns;  // this search's own
    EvalCache evals;   // this context's own, kept from search to search
    Book* book;        // asked first when the settings allow; may be null
    SearchParams params;
    SearchBounds bounds;
    TimeControl clock;
    SearchInfo info;
    Heuristics heur;
    // The line being searched, one record per ply (plyAt); the first stands before the root,
    // so that any node reads its parent's.
    PlyState plies[MAX_PLY + 2];
    SearchHost host;
    const Tablebases* tb = nullptr;  // the loaded endgame tables; null: none
    const Network* net = nullptr;    // the network that evaluates; null: the hand-written terms
    NnueStack nnue;                  // the network's first layer per ply, this context's own
    SearchPool* pool = nullptr;      // the main thread's helpers, or null (one thread)
    HelperLink helper;               // set in a helper's context only
    // The thread's duties besides searching, set for its role (searchSetRole): `tick` runs
    // every 1024 nodes, at each poll interval and at every node of a node-limited search;
    // `badHashMove` reports a table move that does not fit its position.
    ThreadRole role = ThreadRole::Main;
    void (*tick)(SearchContext& ctx) = nullptr;
    BadHashMoveReport badHashMove;
};

inline PlyState* plyAt(SearchContext& ctx, int ply) { return &ctx.plies[ply + 1]; }

// The initial values of a search (the clock read once, at `now`); no limits yet.
void searchInfoInit(SearchInfo& si);
void timeControlInit(TimeControl& tc, int64_t now);
// Prepares a context for one search of pos: fresh record and heuristics, the main thread's
// role, no helpers, THINKING until the caller sets the limits.
void searchStart(SearchContext& ctx, const Position& pos, TransTable& tt, PawnTable& pawns,
                 Book* book, const SearchParams& params, SearchHost host, int64_t now);
// The thread's role and the duties that go with it (search/tick.cpp).
void searchSetRole(SearchContext& ctx, ThreadRole role);
// Sets a prepared search's limits and its mode (THINKING, PONDERING or ANALYSING), each
// a note to the host; the time allotment takes the settings' time buffer.
void searchSetLimits(SearchContext& ctx, const SearchLimits& limits);

// Hands a record to the host; a silent search drops it.
inline void searchReport(const SearchContext& ctx, const SearchReport& record) {
    if (ctx.host.report) ctx.host.report(ctx.host.user, record);
}
inline void searchNote(const SearchContext& ctx, SearchNote note, int64_t value = 0,
                       int64_t value2 = 0) {
    if (!ctx.host.report) return;
    SearchReport r = reportOf(ReportKind::Note);
    r.note = note;
    r.values[0] = value;
    r.values[1] = value2;
    ctx.host.report(ctx.host.user, r);
}
