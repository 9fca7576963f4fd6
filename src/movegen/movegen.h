// Pseudo-legal generators by kind of move, and the legal move list.
#pragma once

#include "board/attacks.h"
#include "board/movelist.h"
#include "board/position.h"

// Castling of the side to move on one wing: the right held, the squares between king and rook
// empty, and the king's start, crossing and destination squares not attacked.
inline bool castleAllowed(const Position& pos, bool kingSide) {
    const int us = pos.side, them = us ^ 1;
    const int base = us == WHITE ? 0 : 56;
    const Bitboard occ = pos.occupied[2];
    if (kingSide)
        return (pos.castle & (us == WHITE ? WHITE_OO : BLACK_OO)) &&
               !(occ & (bit(base + 5) | bit(base + 6))) &&
               !isAttacked(pos, them, bit(base + 4) | bit(base + 5) | bit(base + 6));
    return (pos.castle & (us == WHITE ? WHITE_OOO : BLACK_OOO)) &&
           !(occ & (bit(base + 1) | bit(base + 2) | bit(base + 3))) &&
           !isAttacked(pos, them, bit(base + 2) | bit(base + 3) | bit(base + 4));
}

void genCaptures(const Position& pos, MoveList& list, Bitboard targets);
void genQuiets(const Position& pos, MoveList& list);
void genEvasions(const Position& pos, MoveList& list);
void genQuietChecks(const Position& pos, MoveList& list);
void genPasserPushes(const Position& pos, MoveList& list);
void genLegal(const Position& pos, MoveList& list);

// Leaf count of the legal move tree; the last level is counted from the list size.
uint64_t perft(Position& pos, int depth);
