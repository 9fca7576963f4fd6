// What a search tells its host, as plain records. The search decides what to say and when;
// the host decides how it reads (the UCI text is written by uci/report.cpp alone).
#pragma once

#include <cstdint>

#include "board/types.h"
#include "eval/winrate.h"

// The counters a progress record carries, read at one moment.
struct SearchCounts {
    uint64_t time = 0;    // milliseconds since the search began
    uint64_t nodes = 0;   // every thread's
    uint64_t nps = 0;     // nodes a second; 0 in the first millisecond
    int hashfull = 0;     // per mille of the shared table in use
    bool tables = false;  // endgame tables are loaded, so tbHits means something
    uint64_t tbHits = 0;  // positions the tables answered, every thread's
};

struct ReportScore {
    bool mate = false;
    int value = 0;  // centipawns, or moves to mate (0 or below: the side to move is mated)
};

enum class ReportKind {
    IterationStart,  // depth
    CurrMove,        // move, moveNumber: a root move searched again, late in a long search
    Line,            // depth, seldepth, multipv (0: the one-line form), score, wdl, counts, pv
    IterationEnd,    // depth, seldepth, counts
    Progress,        // counts, and the line being searched (line, lineLength) when asked for
    NoMove,          // score (mate 0: mated, cp 0: stalemate), wdl: a root without a move
    Waiting,         // the iterations are over; the answer waits for stop, ponderhit or quit
    BookLine,        // text: the book's candidates as the book wrote them
    Note,            // note, values: for the log
};

// The log's notes on limits, status, stops and the clock.
enum class SearchNote {
    Infinite,
    DepthLimit,  // values[0]: plies
    MateLimit,   // values[0]: plies
    NodeLimit,   // values[0]: nodes
    MovesLimited,
    MoveTime,    // values[0]: ms
    TimeLimits,  // values[0]: the allotment, values[1]: the hard bound, both in ms
    StatusAnalysing,
    StatusPondering,
    StatusThinking,
    StopReceived,
    NodesSpent,    // values[0]: nodes
    TimeSpent,     // values[0]: ms
    TimeExtended,  // values[0]: ms
    PonderEnough,  // ponderhit came when the move was searched enough
    PonderToThinking,
    NoLegalMoves,  // for the dump file too
};

struct SearchReport {
    ReportKind kind = ReportKind::Note;
    int depth = 0;
    int seldepth = 0;
    int multipv = 0;
    ReportScore score;
    bool withWdl = false;  // the settings ask for the chances
    WinRate wdl{};
    SearchCounts counts;
    const Move* pv = nullptr;  // ended by a 0
    Move move = MOVE_NONE;
    int moveNumber = 0;
    const Move* line = nullptr;  // lineLength moves from the root
    int lineLength = 0;
    SearchNote note = SearchNote::Infinite;
    int64_t values[2] = {0, 0};
    const char* text = nullptr;
};

inline SearchReport reportOf(ReportKind kind) {
    SearchReport r;
    r.kind = kind;
    return r;
}
