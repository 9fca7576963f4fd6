// The UCI text of the search's records: every info line a search causes is written here.
#include "uci/report.h"

#include <cstdio>

#include "board/movetext.h"
#include "platform/output.h"

namespace {

constexpr int LINE_SIZE = 2048;

// Appends formatted text to a line buffer; a full buffer just drops the rest.
struct LineBuffer {
    char text[LINE_SIZE];
    // Counts the characters before the NUL and stays at or below LINE_SIZE - 1, so the next add()
    // starts by overwriting that NUL.
    int length = 0;
    LineBuffer() { text[0] = '\0'; }
    template <typename... Args>
    void add(const char* format, Args... args) {
        if (length >= LINE_SIZE - 1) return;
        int n = snprintf(text + length, LINE_SIZE - length, format, args...);
        // snprintf returns the length the whole text would have had, not what it wrote, so the sum
        // is clamped. With length 2040 and n 20 it writes 7 characters and the NUL, and length
        // becomes 2047 instead of 2060. A negative return leaves length as it was.
        if (n > 0) length = length + n < LINE_SIZE ? length + n : LINE_SIZE - 1;
    }
    // Chosen over the template for a lone argument; going through "%s" keeps percent signs in the
    // text literal.
    void add(const char* plain) { add("%s", plain); }
};

// The trailing space separates the move from what follows. The temporary string lives until the
// statement ends, so its pointer stays valid throughout add().
void addMove(LineBuffer& line, Move m) { line.add("%s ", moveToString(m).c_str()); }

void addScore(LineBuffer& line, const SearchReport& r) {
    // Both formats take the same value and the flag picks its unit: 35 gives "score cp 35 ", while
    // 3 with mate set gives "score mate 3 ".
    line.add(r.score.mate ? "score mate %d " : "score cp %d ", r.score.value);
    if (r.withWdl) line.add("wdl %d %d %d ", r.wdl.win, r.wdl.draw, r.wdl.loss);
}

// From "time" to "hashfull", and "tbhits" while tables are loaded.
void addCounts(LineBuffer& line, const SearchCounts& c) {
    line.add("time %llu ", (unsigned long long)c.time);
    line.add("nodes %llu ", (unsigned long long)c.nodes);
    line.add("hashfull %d ", c.hashfull);
    if (c.tables) line.add("tbhits %llu ", (unsigned long long)c.tbHits);
}

// The lines of an iteration show nps once a second has passed; the periodic line always does.
bool showNps(const SearchCounts& c) { return c.time > 1000; }

// Prints directly instead of filling a LineBuffer. The switch has no default, so a note without a
// case prints nothing.
void writeNote(const SearchReport& r) {
    const long long v = (long long)r.values[0];
    switch (r.note) {
    case SearchNote::Infinite: outPrint(OUT_LOG, "info string Infinite\n"); break;
    case SearchNote::DepthLimit:
        outPrint(OUT_LOG, "info string Depth is limited to %lld half moves\n", v);
        break;
    case SearchNote::MateLimit:
        outPrint(OUT_LOG, "info string Mate in %lld half moves\n", v);
        break;
    case SearchNote::NodeLimit:
        outPrint(OUT_LOG, "info string Nodes is limited to %lld positions\n", v);
        break;
    case SearchNote::MovesLimited: outPrint(OUT_LOG, "info string Moves is limited\n"); break;
    case SearchNote::MoveTime:
        outPrint(OUT_LOG, "info string Fixed time per move: %lld ms\n", v);
        break;
    case SearchNote::TimeLimits:
        outPrint(OUT_LOG, "info string Time is limited: max = %lld, abs = %lld\n", v,
                 (long long)r.values[1]);
        break;
    case SearchNote::StatusAnalysing:
        outPrint(OUT_LOG, "info string Search status is ANALYSING\n");
        break;
    case SearchNote::StatusPondering:
        outPrint(OUT_LOG, "info string Search status is PONDERING\n");
        break;
    case SearchNote::StatusThinking:
        outPrint(OUT_LOG, "info string Search status is THINKING\n");
        break;
    case SearchNote::StopReceived: outPrint(OUT_LOG, "info string Aborting search\n"); break;
    // Written in hexadecimal, unlike the numbers in the other notes: 2500 nodes appear as 9c4.
    case SearchNote::NodesSpent:
        outPrint(OUT_LOG, "info string Aborting search: nodes spent = %llx\n",
                 (unsigned long long)v);
        break;
    case SearchNote::TimeSpent:
        outPrint(OUT_LOG, "info string Aborting search: time spent = %lld\n", v);
        break;
    case SearchNote::TimeExtended:
        outPrint(OUT_LOG, "info string Time is extended in search: time = %lld\n", v);
        break;
    case SearchNote::PonderEnough:
        outPrint(OUT_LOG, "info string Has searched enough the ponder move: aborting\n");
        break;
    case SearchNote::PonderToThinking:
        outPrint(OUT_LOG, "info string Switch from pondering to thinking\n");
        break;
    case SearchNote::NoLegalMoves:
        outPrint(OUT_LOG | OUT_DUMP, "info string No legal moves found!\n");
        break;
    }
}

}  // namespace

// Kinds that end in break collect their text in one buffer and share the outPrint at the bottom.
// Kinds that return have already printed to their own targets and leave the buffer empty.
void uciWriteReport(const SearchReport& r) {
    LineBuffer line;
    switch (r.kind) {
    case ReportKind::IterationStart: line.add("info depth %d\n", r.depth); break;
    case ReportKind::CurrMove:
        line.add("info currmove %s currmovenumber %d\n", moveToString(r.move).c_str(),
                 r.moveNumber);
        break;
    case ReportKind::Line:
        line.add("info depth %d seldepth %d ", r.depth, r.seldepth);
        if (r.multipv) line.add("multipv %d ", r.multipv);
        addScore(line, r);
        addCounts(line, r.counts);
        // A time of exactly 1000 still leaves nps out; 1001 shows it. The trailing space is needed
        // because "pv " follows directly.
        if (showNps(r.counts)) line.add("nps %llu ", (unsigned long long)r.counts.nps);
        line.add("pv ");
        // The loop stops at a zero move, so r.pv must point to a terminated list; an empty one
        // leaves "pv " with no moves.
        for (const Move* m = r.pv; *m; ++m) addMove(line, *m);
        line.add("\n");
        break;
    case ReportKind::IterationEnd:
        line.add("info depth %d seldepth %d ", r.depth, r.seldepth);
        addCounts(line, r.counts);
        if (showNps(r.counts)) line.add("nps %llu", (unsigned long long)r.counts.nps);
        line.add("\n");
        break;
    case ReportKind::Progress:
        line.add("info ");
        // Unlike r.pv, this list is bounded by lineLength, and a null r.line leaves out currline
        // altogether.
        if (r.line) {
            line.add("currline ");
            for (int k = 0; k < r.lineLength; ++k) addMove(line, r.line[k]);
        }
        addCounts(line, r.counts);
        line.add("nps %llu \n", (unsigned long long)r.counts.nps);
        break;
    case ReportKind::NoMove:
        line.add("info depth 0 ");
        addScore(line, r);
        line.add("\n");
        break;
    case ReportKind::Waiting:
        outPrint(OUT_STDOUT | OUT_LOG, "info string Waiting for stop, quit, or ponderhit\n");
        return;
    // No newline is added, so r.text must bring its own.
    case ReportKind::BookLine: outPrint(OUT_STDOUT | OUT_LOG, "%s", r.text); return;
    case ReportKind::Note: writeNote(r); return;
    }
    outPrint(OUT_STDOUT, "%s", line.text);
}
