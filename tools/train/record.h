// The network's inputs read from a training record (tools/trainingdata.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "trainingdata.h"

constexpr int INPUTS = 768;

// One position as the trainer sees it: the active inputs of each perspective (0 white, 1 black)
// and the labels from the side to move's point of view.
struct Sample {
    int count;  // pieces on the board; both perspectives have this many inputs
    uint16_t input[2][RECORD_MAX_PIECES];
    int side;    // side to move
    int score;   // search score, centipawns
    int result;  // 0 loss, 1 draw, 2 win
};

// The input of a piece of colour c and type t (0 pawn .. 5 king) on square s for perspective p.
inline int inputIndex(int p, int c, int t, int s) {
    return (c == p ? 0 : 384) + t * 64 + (p == 0 ? s : s ^ 56);
}

// Fills `out` from a record; false for bytes that are no record (recordUnpack refuses them).
bool readSample(const uint8_t* record, Sample& out);
