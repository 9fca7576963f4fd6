// A list of moves with a score each: what the generators fill and the move text reads.
#pragma once

#include "board/types.h"

struct ScoredMove {
    Move move;
    int32_t score;
};

// 256 moves are room enough because the engine refuses what no game reaches (checkGamePosition)
// and legal moves keep it so: one king each, the side not to move not in check, no pawn on a
// back rank, no more promoted pieces than missing pawns. Such a position has at most 218 legal
// moves, the known maximum; without the last rule queens alone reach 241. The picker's lists
// hold one kind of pseudo-legal move: captures and promotions are at most 12 a piece (192 in
// all), and an optimising search over such positions found no more than 213 quiet moves.
struct MoveList {
    int32_t count;
    ScoredMove moves[256];
};
