// Shared encodings: squares, colours, piece kinds, bitboards and the packed move.
#pragma once

#include <bit>
#include <cstdint>

using Bitboard = uint64_t;
using Move = uint32_t;

// Square = file + 8 * rank, a1 = 0 ... h8 = 63; -1 is "no square".
// clang-format off
enum Square : int {
    A1, B1, C1, D1, E1, F1, G1, H1,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A8, B8, C8, D8, E8, F8, G8, H8,
    NO_SQUARE = -1
};
// clang-format on

enum Colour : int { WHITE = 0, BLACK = 1 };

enum Kind : int { EMPTY = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };

// Castling rights, in the order of the FEN letters "KQkq".
enum CastleRight : unsigned { WHITE_OO = 1, WHITE_OOO = 2, BLACK_OO = 4, BLACK_OOO = 8 };

constexpr int fileOf(int s) { return s & 7; }
constexpr int rankOf(int s) { return s >> 3; }
constexpr int makeSquare(int file, int rank) { return file + 8 * rank; }

// Where castling puts king and rook, in standard chess and Chess960 alike: the g and f files on
// the king side, the c and d files on the queen side, on the colour's back rank.
constexpr int castleKingTo(int colour, bool kingSide) {
    return makeSquare(kingSide ? 6 : 2, colour == WHITE ? 0 : 7);
}
constexpr int castleRookTo(int colour, bool kingSide) {
    return makeSquare(kingSide ? 5 : 3, colour == WHITE ? 0 : 7);
}

constexpr Bitboard bit(int s) { return Bitboard(1) << s; }

// Without the hardware instruction the library call is slow; the parallel count is not.
inline int popcount(Bitboard b) {
#if defined(__POPCNT__)
    return std::popcount(b);
#else
    b = b - ((b >> 1) & 0x5555555555555555ULL);
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((b * 0x0101010101010101ULL) >> 56);
#endif
}
inline int lsb(Bitboard b) { return std::countr_zero(b); }
// Removes and returns the lowest square of b; visiting pieces lowest square first.
inline int popLsb(Bitboard& b) {
    int s = std::countr_zero(b);
    b &= b - 1;
    return s;
}

constexpr Bitboard FILE_A = 0x0101010101010101ULL;
constexpr Bitboard FILE_H = FILE_A << 7;
constexpr Bitboard RANK_1 = 0xFFULL;
constexpr Bitboard RANK_2 = RANK_1 << 8;
constexpr Bitboard RANK_3 = RANK_1 << 16;
constexpr Bitboard RANK_4 = RANK_1 << 24;
constexpr Bitboard RANK_5 = RANK_1 << 32;
constexpr Bitboard RANK_6 = RANK_1 << 40;
constexpr Bitboard RANK_7 = RANK_1 << 48;
constexpr Bitboard RANK_8 = RANK_1 << 56;
// The rank a side's pawns promote from: the seventh for white, the second for black.
constexpr Bitboard SEVENTH_RANK[2] = {RANK_7, RANK_2};
constexpr Bitboard LIGHT_SQUARES = 0x55AA55AA55AA55AAULL;
constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ULL;

// Display letters indexed by kind + 7 * colour; lower-case letters by kind.
inline constexpr char pieceLetters[] = ".PNBRQK.pnbrqk";
inline constexpr char kindLetters[] = " pnbrqk";

// Move layout (least significant bit first):
//   0-5 from, 6-11 to, 12-14 pc, 15 castling, 16 double step, 17 promotion,
//   18-20 capt, 21 en passant, 22-24 prom, 25-31 zero.
constexpr Move MOVE_NONE = 0;
constexpr Move FLAG_CASTLE = 1u << 15;
constexpr Move FLAG_DOUBLE = 1u << 16;
constexpr Move FLAG_PROMOTION = 1u << 17;
constexpr Move FLAG_EP = 1u << 21;
constexpr Move TACTICAL_MASK = 0xFFu << 17;  // bits 17-24: any capture or promotion
constexpr int MOVE_BITS = 25;                // what a move takes; the table keeps no more
static_assert(TACTICAL_MASK >> MOVE_BITS == 0);

constexpr int moveFrom(Move m) { return m & 63; }
constexpr int moveTo(Move m) { return (m >> 6) & 63; }
constexpr int movePc(Move m) { return (m >> 12) & 7; }
constexpr int moveCapt(Move m) { return (m >> 18) & 7; }
constexpr int moveProm(Move m) { return (m >> 22) & 7; }
constexpr bool isCastle(Move m) { return m & FLAG_CASTLE; }
constexpr bool isDoubleStep(Move m) { return m & FLAG_DOUBLE; }
constexpr bool isPromotion(Move m) { return m & FLAG_PROMOTION; }
constexpr bool isEnPassant(Move m) { return m & FLAG_EP; }
constexpr bool isTactical(Move m) { return m & TACTICAL_MASK; }
// Bits 12-17 as one number: 1-6 plain moves, 14 castling, 17 double step, 33 promotion.
constexpr int moveTypeCode(Move m) { return (m >> 12) & 63; }
// Bits 18-21 as one number: 0 none, 1-5 captured kind, 9 en passant.
constexpr int captureCode(Move m) { return (m >> 18) & 15; }

constexpr Move makeMove(int from, int to, int pc, int capt) {
    return Move(from) | Move(to) << 6 | Move(pc) << 12 | Move(capt) << 18;
}
constexpr Move makePawnStep(int from, int to) { return Move(from) | Move(to) << 6 | 1u << 12; }
constexpr Move makeDoubleStep(int from, int to) { return makePawnStep(from, to) | FLAG_DOUBLE; }
constexpr Move makePromotion(int from, int to, int capt, int prom) {
    return makePawnStep(from, to) | FLAG_PROMOTION | Move(capt) << 18 | Move(prom) << 22;
}
constexpr Move makeEnPassant(int from, int to) {
    return makePawnStep(from, to) | 1u << 18 | FLAG_EP;
}
constexpr Move makeCastle(int from, int to) {
    return Move(from) | Move(to) << 6 | 6u << 12 | FLAG_CASTLE;
}

static_assert(makeCastle(E1, G1) == 0xE184);
static_assert(makeCastle(E8, C8) == 0xEEBC);
static_assert(makePromotion(E7, E8, 0, QUEEN) == 0x1421F34);

// Scores: 10000 is both the window's infinity and the mate base.
constexpr int INFINITE_SCORE = 10000;
constexpr int MATE_BOUND = 9872;  // |score| >= this is a mate score
constexpr int MAX_PLY = 128;
