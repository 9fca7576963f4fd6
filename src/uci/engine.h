// The run-long engine state and the UCI commands that act on it.
#pragma once

#include "board/position.h"
#include "book/book.h"
#include "eval/pawntable.h"
#include "hash/trans.h"
#include "search/context.h"
#include "search/threads.h"
#include "tb/syzygy.h"
#include "uci/options.h"

struct EngineState {
    Position pos;
    Book book;
    TransTable tt;
    PawnTable pawns;
    OptionValues options;
    SearchParams params;   // converted from the options at start-up and at every go
    SearchContext search;  // the state of the current or last search
    SearchHost host;       // how a search talks to the world: the UCI one, or a silent one
    SearchPool pool;       // the helper threads ("Threads" less one)
    Tablebases tb;         // the endgame tables of "SyzygyPath"
    Network net;           // the embedded network, or the one of "EvalFile"
    std::string netName;   // where it came from, for the logs
    uint64_t gameSeed;     // a limited strength's choices in this game, new at each ucinewgame
    // The last position line was refused: pos is still the one before it, which is not the
    // game's, so go answers the null move until a position is accepted.
    bool positionRefused = false;
};

extern const char* const VERSION_TEXT;

// The start-up steps from the option defaults on (options, tables, book, hash tables, start
// position), without streams, logs or banner; the tools and the tests start the same way.
void engineSetup(EngineState& e);
// Ends the helper threads and releases the book, the tables and the option texts.
void engineRelease(EngineState& e);

// What setoption does at once is declared beside the option table (uci/options.h).
// Table allocation at a size in megabytes (Hash) or as 2^n entries (Pawn Hash).
void engineAllocTrans(EngineState& e, uint64_t megabytes);
void engineAllocPawns(EngineState& e, uint64_t n);
// The network a search of the current settings evaluates with: "Use NNUE" on, a network
// loaded, full strength (the levels are calibrated on the hand-written evaluation); else null.
const Network* engineSearchNet(const EngineState& e);

// Handles one command line (with or without its end-of-line) as the idle loop does; false
// when the engine is to quit.
bool handleCommand(EngineState& e, char* line);
// Parses the go line, runs the search and prints bestmove; false when quit arrived during it.
bool goCommand(EngineState& e, char* line);

// The UCI side of the search boundary: the search's records as UCI text (uci/report.cpp), and
// the commands that arrive on standard input during a search.
SearchHost uciSearchHost();

// The answer to an input line longer than the engine takes (the line itself is dropped).
void reportLineTooLong();

// Turns a CR-LF line end into LF (and drops a lone trailing CR).
void stripCarriageReturn(char* line);
// Command-name comparison: the keyword's length, letter case ignored.
bool keywordMatch(const char* text, const char* keyword);
