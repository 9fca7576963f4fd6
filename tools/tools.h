// Companion program: developer and tester commands over the engine library.
#pragma once

#include <string>

#include "board/types.h"

struct MoveList;
struct Position;

// The commands: each takes the arguments after its name and returns the exit status.
int runPerft(int argc, char** argv);  // board_tools.cpp
int runDivide(int argc, char** argv);
int runKey(int argc, char** argv);
int runFen(int argc, char** argv);
int runSee(int argc, char** argv);
int runEval(int argc, char** argv);  // eval_tool.cpp
int runEvalBench(int argc, char** argv);
int runBench(int argc, char** argv);     // bench.cpp
int runEpd(int argc, char** argv);       // epd.cpp
int runProbe(int argc, char** argv);     // tb_tools.cpp
int runDatagen(int argc, char** argv);   // datagen.cpp
int runDatainfo(int argc, char** argv);  // datainfo.cpp
int runAnnotate(int argc, char** argv);  // annotate.cpp

#include <memory>

#include "uci/engine.h"

// A search without output or input: the bench and epd commands run it to its limits.
SearchContext& toolsSearch(EngineState& engine, const Position& pos);

// Exit status of every command: 0 done, 1 bad input (FEN, move, file), 2 bad command line.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_BAD_INPUT = 1;
constexpr int EXIT_USAGE = 2;

// An engine state of the command's own, started as the engine starts (tables, options, hash
// tables, start position) and released with its tables and threads when it goes.
struct EngineRelease {
    void operator()(EngineState* e) const {
        engineRelease(*e);
        delete e;
    }
};
using ToolsEngine = std::unique_ptr<EngineState, EngineRelease>;
ToolsEngine toolsEngine();

// Prints "corvanth-tools TOOL: MESSAGE" and the tool's usage line to stderr; returns EXIT_USAGE.
int usageError(const char* tool, const std::string& message);
// Prints "corvanth-tools TOOL: MESSAGE" to stderr; returns EXIT_BAD_INPUT.
int inputError(const char* tool, const std::string& message);

// A whole decimal number from min to max, nothing else; false (with usageError's message
// printed) otherwise. `what` names the value in the message ("--depth", "DEPTH").
bool readNumber(const char* tool, const char* what, const char* text, long min, long max,
                long& value);
// False (with usageError's "unknown flag --x" printed) when an argument left after the flags
// a command took out starts with "--".
bool noOtherFlags(const char* tool, int argc, char** argv);
// The value after a flag at argv[k]; false (message printed) when the flag is last.
bool flagValue(const char* tool, int argc, char** argv, int& k, const char*& value);

// Sets an engine option from a "NAME=VALUE" argument; false (usageError's message printed)
// for an unknown name or a value the option cannot take.
bool setOptionArgument(const char* tool, EngineState& e, const char* argument);
// Sets up pos from a FEN ("startpos" allowed) with the strict checks; false (message printed)
// when the FEN is bad. The full-move number goes to *moveNumber when given.
bool setUpFen(const char* tool, Position& pos, const char* fen, int* moveNumber = nullptr,
              bool chess960 = false);
// A legal move of `legal` in SAN or coordinate text; false (message printed) otherwise.
bool readMove(const char* tool, const MoveList& legal, const char* text, Move& move);
