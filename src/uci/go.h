// The go command, time control rules, and the input poll during a search.
#pragma once

#include "main/engine.h"
#include "search/searchinfo.h"

// Parses the go line, runs the search and prints bestmove.
void goCommand(EngineState& e, char* line);

// Time-control rules applied by the driver and the node tick.
void timeExtend(SearchInfo& si, int64_t x);
void timeNoHashMove(SearchInfo& si);          // root without a hash move
void timeEndOfIteration(SearchInfo& si);      // after each iteration (status 1 or 2, timed)
void timePoll(SearchInfo& si);                // at an input poll of the node tick (status 1)

// Non-blocking look at stdin; honours quit, stop, ponderhit and isready during a search.
void inputPoll(EngineState& e, SearchInfo& si);
// The same for the wait after the last iteration (pondering or analysing): may block a few
// milliseconds when nothing is waiting, so a waiting engine does not spin a core.
void inputWait(EngineState& e, SearchInfo& si);
void ponderHit(SearchInfo& si);
