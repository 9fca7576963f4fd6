// A position of the engine as a training record (the score and result filled in by the caller).
#pragma once

#include <algorithm>

#include "board/position.h"
#include "trainingdata.h"

inline TrainingPosition recordOfPosition(const Position& pos, int score, int result) {
    TrainingPosition p;
    Bitboard occupied = pos.occupied[2];
    while (occupied) {
        const int s = popLsb(occupied);
        p.square[p.count] = uint8_t(s);
        p.code[p.count] = uint8_t(pieceColour(pos, s) * 6 + pos.board[s] - PAWN);
        ++p.count;
    }
    p.score = int16_t(std::clamp(score, -32767, 32767));
    p.result = uint8_t(result);
    p.side = uint8_t(pos.side);
    p.epSquare = pos.epSquare == NO_SQUARE ? RECORD_NO_SQUARE : uint8_t(pos.epSquare);
    p.castling = uint8_t(pos.castle & 15);
    p.halfmove = uint8_t(std::min(pos.fifty, 255));
    return p;
}
