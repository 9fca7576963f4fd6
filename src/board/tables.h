// Attack, ray and placement tables, built once at start-up and read-only afterwards.
#pragma once

#include <array>
#include <cstddef>

#include "board/types.h"
#include "platform/compiler.h"

// What make keeps summed for the evaluation: a placement value (opening, endgame) per colour,
// kind and square, and per kind a weight of the material signature. The board only adds them
// up; the evaluation fills both at its start-up (evalInit) and alone knows what they are worth.
// Until then they are zero, and so are the sums of a program that only needs a board.
struct PsqValue {
    int32_t opening;
    int32_t endgame;
};
extern PsqValue psqTable[2][8][64];
extern int32_t materialWeight[8];

extern Bitboard diagonalMask[64];
extern Bitboard antiDiagonalMask[64];
extern Bitboard knightAttacks[64];
extern Bitboard kingAttacks[64];
extern Bitboard pawnAttacks[64][2];
extern Bitboard pawnPush[64][2];
extern Bitboard pawnDoublePush[64][2];
// [kind: 0 attacks, 1 x-ray][line: rank, file, diagonal, anti-diagonal][square][index]
extern Bitboard lineAttacks[2][4][64][128];
extern int8_t lineStep[64][64];
extern Bitboard rays[8][64];
extern Bitboard between[64][64];
extern Bitboard fileMask[64];
// Rook and bishop attacks on an empty board: the lines a slider could pin or check along.
extern Bitboard rookLines[64];
extern Bitboard bishopLines[64];
// The step of each ray of `rays`, and back from a step (lineStep's values) to its ray.
inline constexpr int rayStep[8] = {-9, -1, +7, +8, +9, +1, -7, -8};
inline constexpr auto rayOfStepTable = [] {
    std::array<int8_t, 19> t{};
    for (int r = 0; r < 8; ++r) t[std::size_t(rayStep[r] + 9)] = int8_t(r);
    return t;
}();
inline int rayOfStep(int step) { return rayOfStepTable[std::size_t(step + 9)]; }

// Builds the attack, ray and slider tables: the start-up of anything that uses a board. Calling
// it again rebuilds the same tables.
void boardInit();

// Slider lookups: one mask (diagonals only), one multiply, one shift, one read per line.
namespace lineindex {
inline int rank(int s, Bitboard occ) { return int((occ >> (s & 56)) & 0x7E); }
inline int file(int s, Bitboard occ) {
    return int((((occ >> (s & 7)) & 0x0001010101010101ULL) * 0x0080402010080400ULL) >> 57);
}
inline int diagonal(int s, Bitboard occ) {
    return int(((occ & diagonalMask[s]) * 0x0202020202020202ULL) >> 57);
}
inline int antiDiagonal(int s, Bitboard occ) {
    return int(((occ & antiDiagonalMask[s]) * 0x0202020202020202ULL) >> 57);
}
}  // namespace lineindex

inline Bitboard rankAttacks(int s, Bitboard occ) {
    return lineAttacks[0][0][s][lineindex::rank(s, occ)];
}
inline Bitboard fileAttacks(int s, Bitboard occ) {
    return lineAttacks[0][1][s][lineindex::file(s, occ)];
}
inline Bitboard diagonalAttacks(int s, Bitboard occ) {
    return lineAttacks[0][2][s][lineindex::diagonal(s, occ)];
}
inline Bitboard antiDiagonalAttacks(int s, Bitboard occ) {
    return lineAttacks[0][3][s][lineindex::antiDiagonal(s, occ)];
}
inline Bitboard rankXray(int s, Bitboard occ) {
    return lineAttacks[1][0][s][lineindex::rank(s, occ)];
}
inline Bitboard fileXray(int s, Bitboard occ) {
    return lineAttacks[1][1][s][lineindex::file(s, occ)];
}
inline Bitboard diagonalXray(int s, Bitboard occ) {
    return lineAttacks[1][2][s][lineindex::diagonal(s, occ)];
}
inline Bitboard antiDiagonalXray(int s, Bitboard occ) {
    return lineAttacks[1][3][s][lineindex::antiDiagonal(s, occ)];
}
// Rook and bishop attacks in one read: the occupancy of the squares that can block (`mask`)
// indexes the square's own run of attack sets, by one multiply and shift, or by the bit
// extract instruction where the build has it. The sets are those of the line lookups above.
struct SliderTable {
    Bitboard mask;
    Bitboard magic;
    const Bitboard* attacks;
    uint32_t shift;
};
extern SliderTable rookTables[64];
extern SliderTable bishopTables[64];

inline uint32_t sliderIndex(const SliderTable& t, Bitboard occ) {
#if CORVANTH_BMI2
    return uint32_t(bitExtract(occ, t.mask));
#else
    return uint32_t(((occ & t.mask) * t.magic) >> t.shift);
#endif
}
inline Bitboard rookAttacks(int s, Bitboard occ) {
    const SliderTable& t = rookTables[s];
    return t.attacks[sliderIndex(t, occ)];
}
inline Bitboard bishopAttacks(int s, Bitboard occ) {
    const SliderTable& t = bishopTables[s];
    return t.attacks[sliderIndex(t, occ)];
}
inline Bitboard queenAttacks(int s, Bitboard occ) {
    return rookAttacks(s, occ) | bishopAttacks(s, occ);
}

// The squares a piece of kind Kind (knight to king) on s attacks through occ.
template <int Kind>
inline Bitboard pieceAttacks(int s, Bitboard occ) {
    static_assert(Kind >= KNIGHT && Kind <= KING);
    if constexpr (Kind == KNIGHT) return knightAttacks[s];
    if constexpr (Kind == BISHOP) return bishopAttacks(s, occ);
    if constexpr (Kind == ROOK) return rookAttacks(s, occ);
    if constexpr (Kind == QUEEN) return queenAttacks(s, occ);
    return kingAttacks[s];
}
inline Bitboard pieceAttacks(int kind, int s, Bitboard occ) {
    switch (kind) {
    case KNIGHT: return pieceAttacks<KNIGHT>(s, occ);
    case BISHOP: return pieceAttacks<BISHOP>(s, occ);
    case ROOK: return pieceAttacks<ROOK>(s, occ);
    case QUEEN: return pieceAttacks<QUEEN>(s, occ);
    default: return pieceAttacks<KING>(s, occ);
    }
}

// Forward is towards the eighth rank for white, the first for black.
inline Bitboard shiftForward(int c, Bitboard b, int n) { return c == WHITE ? b << n : b >> n; }
inline Bitboard fillForward(int c, Bitboard b) {
    if (c == WHITE) {
        b |= b << 8;
        b |= b << 16;
        b |= b << 32;
    } else {
        b |= b >> 8;
        b |= b >> 16;
        b |= b >> 32;
    }
    return b;
}
// Every square the pawns in b attack, for colour c; no wrap across the a/h edge.
inline Bitboard pawnAttackSet(int c, Bitboard b) {
    return c == WHITE ? ((b & ~FILE_A) << 7) | ((b & ~FILE_H) << 9)
                      : ((b & ~FILE_A) >> 9) | ((b & ~FILE_H) >> 7);
}
inline Bitboard frontSpan(int c, Bitboard b) {
    return c == WHITE ? fillForward(WHITE, b) << 8 : fillForward(BLACK, b) >> 8;
}
