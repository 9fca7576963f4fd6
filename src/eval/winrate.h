// Win, draw and loss chances of a search score, per mille, from a model of the engine's own
// games (fitted by bench/fit_winrate.py): the chance of a win is a logistic of the score whose
// middle and width depend on the material left on the board.
#pragma once

#include "board/position.h"

struct WinRate {
    int win, draw, loss;  // per mille, summing to 1000, for the side whose score it is
};

// Material of both sides: pawn 1, knight and bishop 3, rook 5, queen 9.
int materialCount(const Position& pos);
// The chances of a score in centipawns (not a mate score) with `material` left.
WinRate winRateOfScore(int cp, int material);
// The chances of a mate found: a mate in `moves` wins, `moves` of 0 or less loses.
WinRate winRateOfMate(int moves);
