// Attack, ray and placement tables, built once at start-up and read-only afterwards.
#pragma once

#include "board/types.h"

struct PsqValue {
    int32_t opening;
    int32_t endgame;
};

extern Bitboard diagonalMask[64];
extern Bitboard antiDiagonalMask[64];
extern Bitboard knightAttacks[64];
extern Bitboard kingAttacks[64];
extern Bitboard pawnAttacks[64][2];
extern Bitboard pawnPush[64][2];
extern Bitboard pawnDoublePush[64][2];
// [kind: 0 attacks, 1 x-ray][line: rank, file, diagonal, anti-diagonal][square][index]
extern Bitboard lineAttacks[2][4][64][128];
extern int32_t lineStep[64][64];
extern Bitboard rays[8][64];
extern Bitboard between[64][64];
extern Bitboard fileMask[64];
extern int32_t castleMask[64];
extern PsqValue psqTable[2][8][64];
// Rook and bishop attacks on an empty board: the lines a slider could pin or check along.
extern Bitboard rookLines[64];
extern Bitboard bishopLines[64];
extern const int rayStep[8];

void initTables();
void initPlacementTable();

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

inline Bitboard rankAttacks(int s, Bitboard occ) { return lineAttacks[0][0][s][lineindex::rank(s, occ)]; }
inline Bitboard fileAttacks(int s, Bitboard occ) { return lineAttacks[0][1][s][lineindex::file(s, occ)]; }
inline Bitboard diagonalAttacks(int s, Bitboard occ) {
    return lineAttacks[0][2][s][lineindex::diagonal(s, occ)];
}
inline Bitboard antiDiagonalAttacks(int s, Bitboard occ) {
    return lineAttacks[0][3][s][lineindex::antiDiagonal(s, occ)];
}
inline Bitboard rankXray(int s, Bitboard occ) { return lineAttacks[1][0][s][lineindex::rank(s, occ)]; }
inline Bitboard fileXray(int s, Bitboard occ) { return lineAttacks[1][1][s][lineindex::file(s, occ)]; }
inline Bitboard diagonalXray(int s, Bitboard occ) {
    return lineAttacks[1][2][s][lineindex::diagonal(s, occ)];
}
inline Bitboard antiDiagonalXray(int s, Bitboard occ) {
    return lineAttacks[1][3][s][lineindex::antiDiagonal(s, occ)];
}
// The slider lookups the move generator, the evaluation and the attack queries use: the six
// inner squares of each line packed into an index by one shift or multiply, read from two
// tables of 4 KB that stay in the first-level cache. Same sets as the line tables above.
extern Bitboard fillUpAttacks[8][64];  // by file and inner occupancy, repeated on every rank
extern Bitboard aFileAttacks[8][64];   // by rank and inner occupancy, on the a-file
extern Bitboard rankMaskEx[64];        // the square's rank, diagonal, anti-diagonal without it
extern Bitboard diagonalMaskEx[64];
extern Bitboard antiDiagonalMaskEx[64];

inline Bitboard rookAttacks(int s, Bitboard occ) {
    const int f = s & 7, r = s >> 3;
    const Bitboard rank = fillUpAttacks[f][(occ >> (8 * r + 1)) & 63] & rankMaskEx[s];
    const int fileIndex = int((((occ >> f) & FILE_A) * 0x0004081020408000ULL) >> 58);
    return rank | (aFileAttacks[r][fileIndex] << f);
}
inline Bitboard bishopAttacks(int s, Bitboard occ) {
    const Bitboard* fill = fillUpAttacks[s & 7];
    const int d = int(((occ & diagonalMask[s]) * 0x0202020202020202ULL) >> 58);
    const int a = int(((occ & antiDiagonalMask[s]) * 0x0202020202020202ULL) >> 58);
    return (fill[d] & diagonalMaskEx[s]) | (fill[a] & antiDiagonalMaskEx[s]);
}
inline Bitboard queenAttacks(int s, Bitboard occ) { return rookAttacks(s, occ) | bishopAttacks(s, occ); }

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
