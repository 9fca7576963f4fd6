// A list of moves with a score each: what the generators fill and the move text reads.
#pragma once

#include "board/types.h"

struct ScoredMove {
    Move move;
    int32_t score;
};

struct MoveList {
    int32_t count;
    ScoredMove moves[256];
};
