// Pseudo-legal generators by kind of move, and the legal move list.
#pragma once

#include "board/position.h"

struct ScoredMove {
    Move move;
    int32_t score;
};

struct MoveList {
    int32_t count;
    ScoredMove moves[256];
};

void genCaptures(const Position& pos, MoveList& list, Bitboard targets);
void genQuiets(const Position& pos, MoveList& list);
void genEvasions(const Position& pos, MoveList& list);
void genQuietChecks(const Position& pos, MoveList& list);
void genPasserPushes(const Position& pos, MoveList& list);
void genLegal(const Position& pos, MoveList& list);

// Leaf count of the legal move tree; the last level is counted from the list size.
uint64_t perft(Position& pos, int depth);
