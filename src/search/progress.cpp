// The records the driver hands its host: the iterations' lines, a root move searched late, the
// progress of the node tick, a root without a move.
#include "board/attacks.h"
#include "eval/winrate.h"
#include "platform/output.h"
#include "search/root.h"

namespace {

unsigned long long elapsedSince(int64_t start, int64_t now) {
    return now > start ? (unsigned long long)(now - start) : 0ULL;
}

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

}  // namespace

bool tablesLoaded(const SearchContext& ctx) { return ctx.tb && ctx.tb->tables > 0; }

// The first depth whose lines are shown: early lines and analysis show every iteration's, play
// from the depth where the scores settle.
int firstLineDepth(const SearchContext& ctx) {
    return ctx.params.earlyLines || ctx.params.analyseMode ? 1 : 8;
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

void reportLine(SearchContext& ctx, int depth, int value, const Move* pv, int multipv) {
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
