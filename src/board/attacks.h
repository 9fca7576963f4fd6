// Attack queries and static exchange: pure functions of the position.
#pragma once

#include "board/position.h"

// Exchange values by kind.
inline constexpr int seeValue[8] = {0, 100, 325, 325, 500, 975, 10000, 0};

bool isAttacked(const Position& pos, int colour, Bitboard squares);
Bitboard pinnedPieces(const Position& pos, int colour);
Bitboard discoveredCandidates(const Position& pos, int colour);
bool isLegal(const Position& pos, Move m, Bitboard pinned);
bool givesCheck(const Position& pos, Move m, Bitboard candidates);
int see(const Position& pos, Move m);
