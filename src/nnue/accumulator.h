// The network's first layer kept per ply of a search: each slot holds both perspectives' sums
// and the pieces they were summed for. A node's slot is brought up to date only when the node
// evaluates, from the nearest ancestor's slot, by the pieces that differ.
#pragma once

#include <vector>

#include "board/position.h"
#include "nnue/network.h"

struct NnueSlot {
    uint64_t key;         // the position's key when filled: finds the ancestors' slots
    Bitboard pieces[12];  // colour * 6 + kind - 1: what the sums hold
    bool filled;
};

struct NnueStack {
    int hidden = 0;
    std::vector<NnueBlock> lanes;  // per slot, the white then the black perspective's N lanes
    NnueSlot slots[MAX_PLY + 1];
};

// Forgets every slot (a new search, or another network).
void nnueStackClear(NnueStack& stack);
// The network's score of the position in centipawns, side to move's view, through the slot of
// the position's ply.
int nnueEvaluate(NnueStack& stack, const Network& net, const Position& pos);
// The same score summed from scratch, without a stack.
int nnueEvaluateFresh(const Network& net, const Position& pos);
// The input feature of a piece as a perspective sees it.
inline int nnueFeature(int perspective, int colour, int kind, int square) {
    return (colour == perspective ? 0 : 384) + (kind - 1) * 64 +
           (perspective == WHITE ? square : square ^ 56);
}
// The score from both perspectives' sums, side to move's first.
int nnueOutput(const Network& net, const int16_t* us, const int16_t* them);
