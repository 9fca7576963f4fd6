// Iterative deepening driver, node tick, node searches and quiescence.
#pragma once

#include "main/engine.h"
#include "search/searchinfo.h"

void searchRoot(EngineState& e, SearchInfo& si);
void nodeTick(EngineState& e, SearchInfo& si);
int searchPV(EngineState& e, SearchInfo& si, int alpha, int beta, int depth, Move* pv);
int searchZero(EngineState& e, SearchInfo& si, int beta, int depth, Move* pv, int nodeFlags);
int searchCheck(EngineState& e, SearchInfo& si, int beta, int depth, Move* pv, int nodeFlags);
int quiesce(EngineState& e, SearchInfo& si, int alpha, int beta, int qdepth, Move* pv);
int quiesceCheck(EngineState& e, SearchInfo& si, int alpha, int beta, int qdepth, Move* pv);
