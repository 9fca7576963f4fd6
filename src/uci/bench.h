// The bench: a fixed set of positions searched to a fixed depth from a fresh state. The node
// total is the search's signature: it changes exactly when the search or the evaluation changes.
#pragma once

#include "uci/engine.h"

constexpr int BENCH_DEFAULT_DEPTH = 11;
constexpr int BENCH_HASH_MB = 16;

// Searches every bench position silently with the engine's current settings, its table
// emptied before each, and prints a line per position and the totals (time, "Nodes searched",
// "Nodes/second", the tables' hits when tables are loaded).
void benchRun(EngineState& e, int depth);
