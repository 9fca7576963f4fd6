// Iterative deepening driver, its progress records, and the node tick.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/movetext.h"
#include "eval/winrate.h"
#include "movegen/movegen.h"
#include "platform/output.h"
#include "search/node.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {

constexpr int HASH_MOVE_SCORE = 49152;
constexpr int TACTICAL_SCORE = 16384;
unsigned long long elapsedSince(int64_t start, int64_t now) {
    return now > start ? (unsigned long long)(now - start) : 0ULL;
}

bool tablesLoaded(const SearchContext& ctx) { return ctx.tb && ctx.tb->tables > 0; }

// The counters of a progress record at `now`, which becomes the time of the last one shown.
SearchCounts countsAt(SearchContext& ctx, int64_t now) {
    ctx.clock.lastInfoTime = now;
    SearchCounts c;
    c.time = elapsedSince(ctx.clock.startTime, now);
    c.nodes = searchNodes(ctx);
    c.nps = c.time ? c.nodes * 1000 / c.time : 0;
    c.hashfull = transHashfull(*ctx.tt);
    c.tables = tablesLoaded(ctx);
    if (c.tables) c.tbHits = searchTbHits(ctx);
    return c;
}

// A silent search (a helper thread, the tools) builds no records.
void reportCurrMove(SearchContext& ctx, Move m) {
    if (!ctx.host.report) return;
    if (getTime() - ctx.clock.startTime <= 10000) return;
    SearchReport r = reportOf(ReportKind::CurrMove);
    r.move = m;
    r.moveNumber = ctx.info.currMoveNumber;
    searchReport(ctx, r);
}

// The first depth whose lines are shown: early lines and analysis show every iteration's, play
// from the depth where the scores settle.
int firstLineDepth(const SearchContext& ctx) {
    return ctx.params.earlyLines || ctx.params.analyseMode ? 1 : 8;
}

// A root without a move, for the GUIs that want a score for every position: mated or
// stalemated.
void reportNoMove(SearchContext& ctx) {
    if (!ctx.host.report || firstLineDepth(ctx) != 1) return;
    const bool mated = inCheck(ctx.pos);
    SearchReport r = reportOf(ReportKind::NoMove);
    r.score = ReportScore{mated, 0};
    r.withWdl = ctx.params.showWdl;
    r.wdl = mated ? WinRate{0, 0, 1000} : WinRate{0, 1000, 0};
    searchReport(ctx, r);
}

// multipv 0: the one-line form without the field.
void reportLine(SearchContext& ctx, int depth, int value, const Move* pv, int multipv = 0) {
    if (!ctx.host.report) return;
    SearchReport r = reportOf(ReportKind::Line);
    r.depth = depth;
    r.seldepth = ctx.info.seldepth;
    r.multipv = multipv;
    r.withWdl = ctx.params.showWdl;
    // The tables' outcome stands for the root's score unless the search found a mate.
    if (ctx.info.rootInTables && !isMateScore(value)) value = ctx.info.rootTableScore;
    if (isMateScore(value)) {
        const int moves = value > 0 ? (10001 - value) / 2 : (-value - 10000) / 2;
        r.score = ReportScore{true, moves};
        if (r.withWdl) r.wdl = winRateOfMate(moves);
    } else {
        r.score = ReportScore{false, value};
        // The tables' outcome is certain; a search score gets the chances of the engine's games.
        if (r.withWdl)
            r.wdl = ctx.info.rootInTables
                        ? WinRate{value > 0 ? 1000 : 0, value == 0 ? 1000 : 0, value < 0 ? 1000 : 0}
                        : winRateOfScore(value, materialCount(ctx.pos));
    }
    r.counts = countsAt(ctx, getTime());
    r.pv = pv;
    searchReport(ctx, r);
}

// Built for a silent search too: its counts mark the time of the last line.
void reportIterationEnd(SearchContext& ctx, int depth) {
    SearchReport r = reportOf(ReportKind::IterationEnd);
    r.depth = depth;
    r.seldepth = ctx.info.seldepth;
    r.counts = countsAt(ctx, getTime());
    searchReport(ctx, r);
}

// The periodic record of the node tick, at most once a second.
void reportProgress(SearchContext& ctx, int64_t now) {
    if (!ctx.host.report) return;
    SearchReport r = reportOf(ReportKind::Progress);
    Move line[PV_SIZE];
    if (ctx.params.showCurrentLine) {
        for (int p = 1; p <= ctx.pos.ply; ++p) line[p - 1] = plyAt(ctx, p)->move;
        r.line = line;
        r.lineLength = ctx.pos.ply;
    }
    r.counts = countsAt(ctx, now);
    searchReport(ctx, r);
}

// A command that arrived during the search. isready was answered by the host already.
void applyInput(SearchContext& ctx, InputEvent event) {
    SearchInfo& si = ctx.info;
    switch (event) {
    case InputEvent::Quit:
        si.quitRequested = true;
        si.stop = STOP_SEARCH;
        break;
    case InputEvent::Stop:
        si.stop = STOP_SEARCH;
        searchNote(ctx, SearchNote::StopReceived);
        break;
    case InputEvent::PonderHit:
        searchNote(ctx, ponderHit(ctx.clock, si));
        break;
    default:
        break;
    }
}

// Root moves that keep the full depth: checks, the only move, pushes to the seventh rank
// and recaptures on the square of the last capture.
bool rootExtended(const Position& pos, Move m, bool check, int moveCount) {
    if (check || moveCount == 1) return true;
    if (movePc(m) == PAWN && (SEVENTH_RANK[pos.side] & bit(moveTo(m)))) return true;
    return moveCapt(pos.lastMove) != 0 && moveTo(m) == moveTo(pos.lastMove);
}

// After the last iteration a pondering or analysing search may not answer on its own: it
// waits for stop, ponderhit or quit.
void waitForStop(SearchContext& ctx) {
    SearchInfo& si = ctx.info;
    searchReport(ctx, reportOf(ReportKind::Waiting));
    if (!ctx.host.poll) {
        si.stop = STOP_SEARCH;
        return;
    }
    // Long enough to free the core, short against the latency of stop and ponderhit.
    constexpr int WAIT_MS = 5;
    while (waitsForStop(si))
        applyInput(ctx, ctx.host.poll(ctx.host.user, WAIT_MS));
}

bool isSearchMove(const SearchBounds& b, Move m) {
    for (int k = 0; k < SEARCH_MOVES_ROOM && b.searchMoves[k]; ++k)
        if (b.searchMoves[k] == m) return true;
    return false;
}

// Step 1. Book: a move from the opening book when the settings and the game allow, and when
// it is one of the moves the search is limited to. The candidates are shown through the host.
Move bookAnswer(SearchContext& ctx, MoveList& list) {
    const SearchParams& opt = ctx.params;
    if (!ctx.book || !opt.useBook || ctx.pos.historyCount > opt.bookMoveLimit) return MOVE_NONE;
    std::string shown;
    Move m = bookMove(*ctx.book, ctx.pos, list, opt.showBookMoves ? &shown : nullptr);
    if (!shown.empty()) {
        SearchReport r = reportOf(ReportKind::BookLine);
        r.text = shown.c_str();
        searchReport(ctx, r);
    }
    return m && (!ctx.bounds.movesLimited || isSearchMove(ctx.bounds, m)) ? m : MOVE_NONE;
}

bool isHelper(const SearchContext& ctx) { return ctx.role == ThreadRole::Helper; }

// Step 5, last. Endgame tables: a root they hold keeps only the moves of its best outcome, by
// the DTZ tables a win that the fifty-move rule still allows. The helpers search the same
// moves. Ranked by DTZ, every move kept keeps the outcome, so nothing below needs the tables:
// the search chooses among the moves by its own scores, whose bounds a table win far beyond
// every evaluation would only blunt. Ranked by WDL alone, a won root still probes below, so
// that the search heads for the captures and pawn moves that keep the win.
void rankRootByTables(SearchContext& ctx, MoveList& list) {
    SearchInfo& si = ctx.info;
    if (!si.tbPieces || isHelper(ctx) || popcount(ctx.pos.occupied[2]) > ctx.tb->largest) return;
    TbRootRanking ranking;
    int score = 0;
    if (!tbRankRoot(*ctx.tb, ctx.pos, ctx.params.tbRule50, ranking) ||
        !tbFilterRoot(ranking, ctx.params.tbRule50, list, score))
        return;
    si.tbHits += uint64_t(ranking.ranked.count);
    si.rootInTables = true;
    si.rootTableScore = score;
    if (ranking.byDtz || score <= 0) {
        si.tbPieces = 0;
        ctx.params.tbProbeLimit = 0;  // for the helpers, which take the main thread's settings
    }
    SearchBounds& b = ctx.bounds;
    b.movesLimited = 1;
    for (int k = 0; k < list.count; ++k) b.searchMoves[k] = list.moves[k].move;
    b.searchMoves[list.count] = MOVE_NONE;
}

// Steps 4 and 5. The moves to search at the root, with their first ordering scores.
void prepareRootMoves(SearchContext& ctx, MoveList& list, Move hashMove) {
    const SearchBounds& b = ctx.bounds;
    if (b.movesLimited) {
        list.count = 0;
        for (int k = 0; k < SEARCH_MOVES_ROOM && b.searchMoves[k]; ++k) list.moves[list.count++] = {b.searchMoves[k], 0};
    } else {
        genLegal(ctx.pos, list);
    }
    for (int k = 0; k < list.count; ++k) {
        Move m = list.moves[k].move;
        if (m == hashMove)
            list.moves[k].score = HASH_MOVE_SCORE;
        else if (isTactical(m))
            list.moves[k].score = TACTICAL_SCORE + mvvLva(m);
        else
            list.moves[k].score = 0;
    }
    rankRootByTables(ctx, list);
}

// The move the first iteration searches first: the highest ordering score, the earliest on a
// tie, as selectRootMove picks it.
Move firstRootMove(const MoveList& list) {
    int pick = 0;
    for (int j = 1; j < list.count; ++j)
        if (list.moves[j].score > list.moves[pick].score) pick = j;
    return list.moves[pick].move;
}

// Brings the unsearched move with the highest ordering score to place k (the earliest wins a
// tie) and returns it.
Move selectRootMove(MoveList& list, int k) {
    int pick = k;
    for (int j = k + 1; j < list.count; ++j)
        if (list.moves[j].score > list.moves[pick].score) pick = j;
    ScoredMove chosen = list.moves[pick];
    list.moves[pick] = list.moves[k];
    list.moves[k] = chosen;
    return chosen.move;
}

// Step 8.2.4. One root move searched at `depth` below the root against the iteration's alpha:
// the first with the full window, the others with a zero window and a re-search on fail-high.
int searchRootMove(SearchContext& ctx, Move m, bool check, int depth, int alpha, bool fullWindow,
                   Move* childPV) {
    SearchInfo& si = ctx.info;
    UndoInfo undo;
    make(ctx.pos, undo, m);
    int value;
    if (depth <= 0) {
        value = -quiesce(ctx, -INFINITE_SCORE, -alpha, 0, childPV);
    } else if (fullWindow) {
        value = -searchPV(ctx, -INFINITE_SCORE, -alpha, depth, childPV);
    } else {
        value = check ? -searchCheck(ctx, -alpha, depth, childPV, NODE_CUT | NODE_NULL)
                      : -searchZero(ctx, -alpha, depth, childPV, NODE_CUT | NODE_NULL);
        if (!si.stop && value > alpha) {
            si.researching = 1;
            reportCurrMove(ctx, m);
            value = -searchPV(ctx, -INFINITE_SCORE, -alpha, depth, childPV);
            si.researching = 0;
        }
    }
    unmake(ctx.pos, undo);
    return value;
}

// Step 8.3 onwards: the iteration's lines, the poll interval and the end-of-iteration time
// rules. True when the search goes on with another iteration.
// One root move with an exact score and its line, for MultiPV.
struct RootLine {
    Move move;
    int value;
    Move pv[PV_SIZE];
};

// Keeps the move among the best `lines` of the iteration (best first); returns the score a
// later move must beat to enter them (-INFINITE_SCORE while there is room).
int keepRootLine(std::vector<RootLine>& top, int lines, Move m, int value, const Move* childPV) {
    size_t place = 0;
    while (place < top.size() && top[place].value >= value) ++place;
    top.insert(top.begin() + place, RootLine{m, value, {}});
    pvUpdate(top[place].pv, childPV, 0, m);
    if (int(top.size()) > lines) top.pop_back();
    return int(top.size()) == lines ? top.back().value : -INFINITE_SCORE;
}

// Helpers with odd numbers begin one ply deeper than the main thread, so that the threads
// finish their iterations at different times and fill the table for different depths.
int helperFirstDepth(const SearchContext& ctx) { return 1 + (ctx.helper.index & 1); }

bool finishIteration(SearchContext& ctx, int d, const Move* rootPV) {
    SearchInfo& si = ctx.info;
    TimeControl& tc = ctx.clock;
    const SearchBounds& b = ctx.bounds;
    // Only the main thread writes its line: a helper's fill would wipe the bounds the main
    // thread's entries hold along that line.
    if (ctx.params.storePvInTable && rootPV[0] && !isHelper(ctx))
        transFillPV(*ctx.tt, ctx.pos, rootPV);

    // A helper's completed iteration, for the main thread's next one.
    if (isHelper(ctx) && !si.stop) {
        std::atomic<int>& done = ctx.helper.pool->helperDepth;
        int was = done.load(std::memory_order_relaxed);
        while (was < d && !done.compare_exchange_weak(was, d, std::memory_order_relaxed)) {}
    }
    // A helper's completed last depth goes to the main thread, which may still be on it.
    if (isHelper(ctx) && d >= b.maxDepth && !si.stop)
        poolOfferLine(*ctx.helper.pool, si.bestScore, si.seldepth, rootPV);

    reportIterationEnd(ctx, d);
    int64_t elapsed = getTime() - tc.startTime;
    // The nodes of about 3 ms, so stop and the clock are seen within that time.
    if (elapsed > 1000) si.pollInterval = std::max<int64_t>(1, int64_t(si.nodes * 3 / uint64_t(elapsed)));

    if (si.bestScore > MATE_BOUND) ++tc.mateIterations;
    timeEndOfIteration(tc, si);

    if (d >= MAX_PLY || d >= b.maxDepth) {
        if (!si.stop && si.mode == THINKING) si.stop = STOP_SEARCH;
        return false;
    }
    if (si.stop) return false;
    tc.olderScore = tc.prevScore;
    tc.prevScore = si.bestScore;
    return true;
}

// The main thread answers with a helper's completed last depth as if it were its own.
int takeHelperLine(SearchContext& ctx, Move* rootPV) {
    SearchInfo& si = ctx.info;
    const SearchBounds& b = ctx.bounds;
    const SearchPool& pool = *ctx.pool;
    // The main thread stopped only to take the line: it goes on as if it had completed the depth.
    si.stop = SEARCHING;
    si.helperLine = true;
    si.bestScore = pool.handOverScore;
    si.seldepth = pool.handOverSeldepth;
    pvUpdate(rootPV, pool.handOverPV, 0, pool.handOverPV[0]);
    si.bestMove = rootPV[0];
    si.ponderMove = rootPV[1];
    if (b.maxDepth >= firstLineDepth(ctx) || si.rootInTables)
        reportLine(ctx, b.maxDepth, si.bestScore, rootPV);
    return b.maxDepth;
}

// Reports a table move that does not fit the position to the dump file.
void reportBadHashMove(void* user, const Position& pos, Move m) {
    SearchContext& ctx = *static_cast<SearchContext*>(user);
    // A look that leaves the entry's age alone: a diagnostic must not steer replacement.
    TransEntry entry;
    bool found = transReadQuiet(*ctx.tt, pos.hash, entry);
    outPrint(OUT_DUMP, "trans move failed = %s\n", moveToString(m).c_str());
    outPrint(OUT_DUMP, "from = %d, to = %d, pc = %d, capt = %d, prom = %d\n", moveFrom(m),
             moveTo(m), movePc(m), moveCapt(m), moveProm(m));
    outPrint(OUT_DUMP, "hashlock = %s, transhashlock = %s\n", keyToHex(pos.hash >> 32).c_str(),
             keyToHex(found ? entryLock(entry) : 0).c_str());
    boardPrint(pos, staticEval(ctx));
}

// The input is read every 2 to 4 ms whatever a node costs: nodes that first touch the pages
// of a new table of some GB wait for the system to supply them, and ran at a few thousand a
// second, so that a fixed count of nodes answered stop after seconds.
void adaptPollInterval(SearchInfo& si, int64_t now) {
    const int64_t gap = now - si.lastPollTime;
    si.lastPollTime = now;
    if (gap > 4)
        si.pollInterval = std::max<int64_t>(1, si.pollInterval * 3 / gap);
    else if (gap < 2)
        si.pollInterval *= 2;
}

// The main thread's duties at the node tick: a helper's completed last depth, a limited
// strength's budget, the input, the periodic line, the clock and the node limit.
void mainTick(SearchContext& ctx) {
    SearchInfo& si = ctx.info;
    TimeControl& tc = ctx.clock;
    const SearchBounds& b = ctx.bounds;
    // The budget ends the iterations in any mode; a pondering or analysing search then goes
    // on to its wait.
    if (si.levelNodes && int64_t(si.nodes) >= si.levelNodes && !si.stop) {
        si.stop = STOP_LEVEL_BUDGET;
        return;
    }
    // The main thread ends its last depth early when a helper completed it first.
    if ((si.nodes & 1023) == 0 && ctx.pool && !si.stop && poolLineReady(*ctx.pool)) {
        si.stop = STOP_HELPER_LINE;
        return;
    }
    if (si.pollCount >= si.pollInterval) {
        si.pollCount = 0;
        if (ctx.host.poll) applyInput(ctx, ctx.host.poll(ctx.host.user, 0));
        if (si.stop) return;
        int64_t now = getTime();
        adaptPollInterval(si, now);
        if (now - tc.lastInfoTime > 1000) reportProgress(ctx, now);
        if (si.mode != THINKING) return;
        if (tc.timeLimited)
            if (TimeStep step = timePoll(tc, si); step.noted) searchNote(ctx, step.note, step.elapsed);
    }
    // A level's budget ticks at every node too, without a node limit of its own.
    if (b.nodeLimit && !si.stop && si.mode == THINKING && int64_t(searchNodes(ctx)) >= b.nodeLimit) {
        si.stop = STOP_SEARCH;
        searchNote(ctx, SearchNote::NodesSpent, int64_t(searchNodes(ctx)));
    }
}

// A helper's: it publishes its counts every 1024 nodes and looks for the main thread's stop at
// each poll interval too, since the answer waits for every helper and the first nodes on a
// freshly allocated table cost page faults (1024 of them took most of a second); it reads no
// input and keeps no clock.
void helperTick(SearchContext& ctx) {
    SearchInfo& si = ctx.info;
    const bool poll = si.pollCount >= si.pollInterval;
    if (poll) si.pollCount = 0;
    if ((si.nodes & 1023) == 0) {
        ctx.helper.nodes->store(si.nodes, std::memory_order_relaxed);
        ctx.helper.tbHits->store(si.tbHits, std::memory_order_relaxed);
    } else if (!poll) {
        return;
    }
    if (ctx.helper.stop->load(std::memory_order_relaxed)) si.stop = STOP_SEARCH;
}

// A limited strength plays one of the best lines of its last completed iteration, and says
// which with its own score.
void playLevelLine(SearchContext& ctx, const StrengthLevel& level, const std::vector<RootLine>& done,
                   int doneDepth, uint64_t seed) {
    SearchInfo& si = ctx.info;
    // The budget ended the iterations, not the search: a pondering search still waits.
    if (si.stop == STOP_LEVEL_BUDGET) si.stop = SEARCHING;
    if (done.empty()) return;
    int32_t values[MAX_MOVES];
    const int count = std::min(int(done.size()), MAX_MOVES);
    for (int r = 0; r < count; ++r) values[r] = done[r].value;
    const int pick = strengthChoose(level, values, count, seed);
    si.bestMove = done[pick].move;
    si.ponderMove = done[pick].pv[1];
    reportLine(ctx, doneDepth, done[pick].value, done[pick].pv);
}

// A limited strength that found its move early waits for part of its time, as a person would
// take it, answering stop, ponderhit and quit at once.
void levelPause(SearchContext& ctx) {
    SearchInfo& si = ctx.info;
    const TimeControl& tc = ctx.clock;
    if (!ctx.host.poll || !tc.timeLimited) return;
    const int64_t until = strengthAnswerTime(tc.startTime, tc.allotted);
    constexpr int64_t WAIT_MS = 5;
    for (int64_t now = getTime(); !si.stop && si.mode == THINKING && now < until; now = getTime())
        applyInput(ctx, ctx.host.poll(ctx.host.user, int(std::min(WAIT_MS, until - now))));
}

}  // namespace

void searchSetRole(SearchContext& ctx, ThreadRole role) {
    ctx.role = role;
    ctx.tick = role == ThreadRole::Main ? mainTick : helperTick;
    // Helpers write no files; the main thread meets the same entries.
    ctx.badHashMove = role == ThreadRole::Main ? BadHashMoveReport{reportBadHashMove, &ctx}
                                               : BadHashMoveReport{};
}

void searchWait(SearchContext& ctx) {
    if (waitsForStop(ctx.info)) waitForStop(ctx);
}

void searchClearTable(SearchContext& ctx) {
    // 64 MB: a few milliseconds of writing.
    constexpr uint64_t PART = (uint64_t(64) << 20) / sizeof(TransEntry);
    TransTable& tt = *ctx.tt;
    uint64_t first = 0;
    do {
        transClearPart(tt, first, PART);
        first += PART;
        if (ctx.host.poll) applyInput(ctx, ctx.host.poll(ctx.host.user, 0));
    } while (first < tt.ttCount && !ctx.info.stop);
    ctx.info.lastPollTime = getTime();
}

uint64_t searchNodes(const SearchContext& ctx) {
    return ctx.info.nodes + (ctx.pool ? poolNodes(*ctx.pool) : 0);
}

uint64_t searchTbHits(const SearchContext& ctx) {
    return ctx.info.tbHits + (ctx.pool ? poolTbHits(*ctx.pool) : 0);
}

void searchRoot(SearchContext& ctx) {
    Position& pos = ctx.pos;
    SearchInfo& si = ctx.info;
    TimeControl& tc = ctx.clock;
    const SearchBounds& b = ctx.bounds;
    MoveList list;

    // Step 1. Book
    if (Move m = bookAnswer(ctx, list)) {
        si.bestMove = m;
        // The GUI may hear bestmove only after stop or ponderhit in these modes.
        if (waitsForStop(si)) waitForStop(ctx);
        return;
    }

    // Step 2. Prepare
    Move rootPV[PV_SIZE];
    pos.ply = 0;
    Move* childPV = plyAt(ctx, 1)->pv;
    memset(childPV, 0, PV_SIZE * sizeof(Move));
    rootPV[0] = MOVE_NONE;
    // The main thread ages the shared table once, before its helpers start.
    if (!isHelper(ctx)) transNewSearch(*ctx.tt);

    // Step 3. Root probe
    Move hashMove = MOVE_NONE;
    if (TransEntry entry; transRead(*ctx.tt, pos.hash, entry)) hashMove = entryMove(entry);
    if (!hashMove) timeNoHashMove(tc);

    // Steps 4 and 5. Root moves and their ordering
    si.tbPieces = tablesLoaded(ctx) ? std::min(ctx.params.tbProbeLimit, ctx.tb->largest) : 0;
    prepareRootMoves(ctx, list, hashMove);

    // Step 6. Mate or stalemate at the root
    if (list.count == 0) {
        searchNote(ctx, SearchNote::NoLegalMoves);
        boardPrint(pos, staticEval(ctx));
        reportNoMove(ctx);
        if (waitsForStop(si)) waitForStop(ctx);
        return;
    }

    // A limit may stop the search before any root move is done (go nodes 1): the answer is
    // then the move it would have searched first, never the null move.
    si.bestMove = firstRootMove(list);

    // Step 7.
    si.rootMoveCount = list.count;
    tc.olderScore = tc.prevScore = plyAt(ctx, 0)->eval = staticEval(ctx);
    Bitboard candidates = discoveredCandidates(pos, pos.side);
    // A limited strength scores its candidates exactly through the MultiPV lines, and shows as
    // many of them as MultiPV asks for.
    const bool limited = ctx.params.limitStrength;
    const StrengthLevel level = strengthLevel(ctx.params.elo);
    const int wanted = limited ? std::max(ctx.params.multiPv, level.lines) : ctx.params.multiPv;
    // MultiPV above 1 prints numbered lines even when fewer moves are legal.
    const bool multi = wanted > 1;
    const bool numbered = ctx.params.multiPv > 1;
    const int lines = multi ? std::min(wanted, list.count) : 1;
    const size_t shown = size_t(limited ? std::min(ctx.params.multiPv, lines) : lines);
    const int lineDepth = firstLineDepth(ctx);
    std::vector<RootLine> top;
    std::vector<RootLine> done;  // a limited strength's lines of its last completed iteration
    int doneDepth = 0;
    const uint64_t levelSeed = strengthMoveSeed(ctx.params.gameSeed, pos.hash);
    if (multi) top.reserve(size_t(lines) + 1);
    if (ctx.pool) poolStart(*ctx.pool, ctx);

    // Step 8. Iterations
    for (int d = 1; d <= MAX_PLY; ++d) {
        if (d == 1 && isHelper(ctx)) d = helperFirstDepth(ctx);
        // A helper keeps ahead of the main thread: the depths it completes first are the ones
        // the main thread's next iteration finds in the table.
        if (isHelper(ctx) && (ctx.helper.index & 1))
            d = std::max(d, std::min(ctx.helper.pool->mainDepth.load(std::memory_order_relaxed) + 1,
                                     int(b.maxDepth)));
        // The main thread goes on from the deepest iteration a helper completed: its table
        // entries answer that depth already.
        if (ctx.pool && d > 1 && ctx.params.multiPv == 1)
            d = std::max(d, std::min(ctx.pool->helperDepth.load(std::memory_order_relaxed) + 1,
                                     int(b.maxDepth)));
        if (ctx.pool) ctx.pool->mainDepth.store(d, std::memory_order_relaxed);
        si.iterDepth = d;
        si.seldepth = 0;
        si.bestScore = -INFINITE_SCORE;
        si.bestChanged = 0;
        si.researching = 0;
        int alpha = -INFINITE_SCORE;
        int bestPlace = 0;
        SearchReport start = reportOf(ReportKind::IterationStart);
        start.depth = d;
        searchReport(ctx, start);

        int largestNodeScore = 0;
        top.clear();
        for (int k = 0; k < list.count; ++k) {
            Move m = selectRootMove(list, k);
            si.currMoveNumber = k + 1;
            plyAt(ctx, 0)->move = pos.lastMove;
            reportCurrMove(ctx, m);

            bool check = givesCheck(pos, m, candidates);
            int depth = rootExtended(pos, m, check, list.count) ? d : d - 1;
            uint64_t nodesBefore = si.nodes;
            bool fullWindow = multi ? alpha == -INFINITE_SCORE : si.bestScore == -INFINITE_SCORE;
            int value = searchRootMove(ctx, m, check, depth, alpha, fullWindow, childPV);
            if (si.stop) break;

            // Moves that needed many nodes are searched early in the next iteration.
            list.moves[k].score = int32_t((si.nodes - nodesBefore) / 8192);
            if (list.moves[k].score > largestNodeScore) largestNodeScore = list.moves[k].score;

            if (value > si.bestScore) si.bestScore = value;
            if (multi) {
                // Every move better than the last kept line gets an exact score and a line.
                if (value <= alpha) continue;
                alpha = keepRootLine(top, lines, m, value, childPV);
                if (top[0].move == m) {
                    si.bestMove = m;
                    si.ponderMove = top[0].pv[1];
                    if (k > 0) si.bestChanged = 1;
                }
                continue;
            }
            if (value > alpha) {
                alpha = value;
                pvUpdate(rootPV, childPV, 0, m);
                if (d >= lineDepth || si.rootInTables) reportLine(ctx, d, value, rootPV);
                si.bestMove = rootPV[0];
                si.ponderMove = rootPV[1];
                if (k > 0) si.bestChanged = 1;
                bestPlace = k;
            }
        }
        // Quit ends the program at once: nothing more is said.
        if (si.quitRequested) break;
        if (si.stop == STOP_HELPER_LINE) {
            finishIteration(ctx, takeHelperLine(ctx, rootPV), rootPV);
            break;
        }
        if (multi) {
            // The kept lines lead the next iteration in their order.
            for (size_t r = 0; r < top.size(); ++r)
                for (int k = 0; k < list.count; ++k)
                    if (list.moves[k].move == top[r].move)
                        list.moves[k].score = largestNodeScore + 1024 + int(top.size() - r);
            if (!si.stop && (d >= lineDepth || si.rootInTables))
                for (size_t r = 0; r < top.size() && r < shown; ++r)
                    reportLine(ctx, d, top[r].value, top[r].pv, numbered ? int(r + 1) : 0);
            if (!top.empty()) pvUpdate(rootPV, top[0].pv, 0, top[0].move);
            if (limited && !si.stop) {
                done = top;
                doneDepth = d;
            }
        } else {
            list.moves[bestPlace].score = largestNodeScore + 1024;
        }
        // A level's budget counts once an iteration has given it a move to play; from then on
        // the main thread's duties run at every node.
        if (limited && !si.stop && !si.levelNodes) {
            si.levelNodes = strengthMoveNodes(level, levelSeed);
            ctx.bounds.nodesLimited = 1;
        }
        if (!finishIteration(ctx, d, rootPV)) break;
    }
    if (ctx.pool) poolStop(*ctx.pool);
    if (si.quitRequested) return;
    if (limited) playLevelLine(ctx, level, done, doneDepth, levelSeed);

    // Step 9. The wait
    if (waitsForStop(si)) waitForStop(ctx);
    if (limited && !si.stop && si.mode == THINKING) levelPause(ctx);
}
