// Each thread's duties besides searching: the input during a search, the waits, the node tick
// of each role, a helper's line taken over, the table cleared between polls.
#include <algorithm>

#include "board/movetext.h"
#include "platform/output.h"
#include "search/root.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {

// A wait's look at the input: long enough to free the core, short against the latency of stop
// and ponderhit.
constexpr int WAIT_MS = 5;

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
            if (TimeStep step = timePoll(tc, si); step.noted)
                searchNote(ctx, step.note, step.elapsed);
    }
    // A level's budget ticks at every node too, without a node limit of its own.
    if (b.nodeLimit && !si.stop && si.mode == THINKING &&
        int64_t(searchNodes(ctx)) >= b.nodeLimit) {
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

}  // namespace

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
    case InputEvent::PonderHit: searchNote(ctx, ponderHit(ctx.clock, si)); break;
    default: break;
    }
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
    while (waitsForStop(si)) applyInput(ctx, ctx.host.poll(ctx.host.user, WAIT_MS));
}

// A limited strength that found its move early waits for part of its time, as a person would
// take it, answering stop, ponderhit and quit at once.
void levelPause(SearchContext& ctx) {
    SearchInfo& si = ctx.info;
    const TimeControl& tc = ctx.clock;
    if (!ctx.host.poll || !tc.timeLimited) return;
    const int64_t until = strengthAnswerTime(tc.startTime, tc.allotted);
    for (int64_t now = getTime(); !si.stop && si.mode == THINKING && now < until; now = getTime())
        applyInput(ctx, ctx.host.poll(ctx.host.user, int(std::min<int64_t>(WAIT_MS, until - now))));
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

void searchSetRole(SearchContext& ctx, ThreadRole role) {
    ctx.role = role;
    ctx.tick = role == ThreadRole::Main ? mainTick : helperTick;
    // Helpers write no files; the main thread meets the same entries.
    ctx.badHashMove =
        role == ThreadRole::Main ? BadHashMoveReport{reportBadHashMove, &ctx} : BadHashMoveReport{};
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
