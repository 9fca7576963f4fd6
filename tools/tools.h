// Companion program: developer and tester commands over the engine library.
#pragma once

using ToolFunction = int (*)(int argc, char** argv);

struct ToolRegistration {
    ToolRegistration(const char* name, const char* usage, ToolFunction run);
};

#include "uci/engine.h"

// The engine state the commands work on, set up by toolsInitEngine (tables, options, hash
// tables, start position).
extern EngineState engine;
void toolsInitEngine();
// A search without output or input: the bench and epd commands run it to its limits.
SearchContext& toolsSearch(const Position& pos);
