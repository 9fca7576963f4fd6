// A list of moves with a score each: what the generators fill and the move text reads.
#pragma once

#include "board/types.h"

struct ScoredMove {
    Move move;
    int32_t score;
};

// 256 moves (MAX_MOVES) are room enough because the engine refuses what no game reaches
// (checkGamePosition) and legal moves keep it so: one king each, the side not to move not in check,
// at most sixteen pieces and eight pawns a side, no pawn on a back rank. A list holds the legal
// moves of a position or one kind of pseudo-legal move. Captures and promotions are at most 12 a
// piece, 192 in all, evasions fewer; a position a game reaches has at most 218 legal moves, the
// most known. Sixteen pieces need not be reachable: simulated annealing over a king and fifteen
// pieces against a lone king, placed to pass the check, found at most 238 quiet moves (237 legal).
// Only more pieces overflow: the 27 queens of a refused position have 276 legal moves.
constexpr int MAX_MOVES = 256;
struct MoveList {
    int32_t count;
    ScoredMove moves[MAX_MOVES];
};
// A choice of root moves ("searchmoves") is a list ended by a 0: at most MAX_MOVES - 1 moves.
constexpr int SEARCH_MOVES_ROOM = MAX_MOVES - 1;
