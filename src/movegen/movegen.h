// Pseudo-legal generators by kind of move, and the legal move list.
#pragma once

#include "board/attacks.h"
#include "board/movelist.h"
#include "board/position.h"

// Castling of the side to move on one wing: the right held, the squares king and rook pass or
// land on empty but for those two, and the king's start, crossing and destination squares not
// attacked (the destination also with the rook gone).
bool castleAllowed(const Position& pos, bool kingSide);
// The castling move of one wing: the king to its destination in standard chess, the king
// taking its own rook in Chess960.
Move castleMove(const Position& pos, bool kingSide);

void genCaptures(const Position& pos, MoveList& list, Bitboard targets);
void genQuiets(const Position& pos, MoveList& list);
void genEvasions(const Position& pos, MoveList& list);
void genQuietChecks(const Position& pos, MoveList& list);
void genPasserPushes(const Position& pos, MoveList& list);
void genLegal(const Position& pos, MoveList& list);

// Leaf count of the legal move tree; the last level is counted from the list size.
uint64_t perft(Position& pos, int depth);
