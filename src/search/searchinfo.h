// The state of one search, from go to bestmove.
#pragma once

#include <cstdint>

#include "board/types.h"

enum SearchStatus : int32_t { STOPPED = 0, THINKING = 1, PONDERING = 2, ANALYSING = 3 };

struct SearchInfo {
    int32_t status;
    int32_t depthLimited;
    int32_t maxDepth;
    int32_t movesLimited;
    int32_t timeLimited;
    int64_t softStop;
    int64_t hardStop;
    int32_t nodesLimited;
    int64_t nodeLimit;
    int64_t pollCount;
    int64_t pollInterval;
    uint64_t nodes;
    int64_t startTime;
    int64_t lastInfoTime;
    int64_t allotted;
    int32_t olderScore;
    int32_t prevScore;
    int32_t bestScore;
    int32_t mateIterations;
    int32_t currMoveNumber;
    int32_t bestChanged;
    int32_t researching;
    int32_t iterDepth;
    int32_t seldepth;
    int32_t rootMoveCount;
    Move bestMove;
    Move ponderMove;
    uint32_t history[1024];
    Move searchMoves[256];
    Move hashMove[128];
    Move killer1[128];
    Move killer2[128];
    Move lineMove[128];
    int32_t evalStack[128];
};

// The initial values that go sets before the limits (clock read once for both times).
void searchInfoInit(SearchInfo& si, int64_t now);
