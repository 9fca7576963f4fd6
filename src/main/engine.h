// The run-long engine state, start-up, the command loop and the quit routine.
#pragma once

#include "board/position.h"
#include "book/book.h"
#include "hash/pawntable.h"
#include "hash/trans.h"
#include "uci/options.h"

struct EngineState {
    Position pos;
    Book book;
    TransTable tt;
    PawnTable pawns;
    EngineOptions* options;
};

extern EngineState engine;

extern const char* const VERSION_TEXT;

// Start-up steps up to the command loop (streams, logs, banner, options, tables, book, hash
// tables, start position).
void engineInit(EngineState& e);
// The start-up steps from the option defaults on, without streams, logs or banner (also used
// by the tools and the tests). Tables are rebuilt identically on a second call.
void engineSetup(EngineState& e);
// Handles one command line (with or without its end-of-line) as the idle loop does.
void handleCommand(EngineState& e, char* line);
// Reads and dispatches lines until quit or end of input; never returns.
[[noreturn]] void commandLoop(EngineState& e);
[[noreturn]] void engineQuit(EngineState& e);

// Allocation at the option's size, clamped to its maximum. On failure: the out-of-memory
// message, then halves down to the smallest size (logged); quit only when even that fails.
void engineAllocTrans(EngineState& e, uint64_t megabytes);
void engineAllocPawns(EngineState& e, uint64_t n);

// Turns a CR-LF line end into LF (and drops a lone trailing CR).
void stripCarriageReturn(char* line);

// Command-name comparison: the keyword's length, letter case ignored.
bool keywordMatch(const char* text, const char* keyword);
