// The position record, make/unmake, FEN set-up and display. Chief header of the board.
#pragma once

#include <cstdint>
#include <string>

#include "board/types.h"

constexpr int KEY_HISTORY_SIZE = 1024;

// What make changes besides the pieces, and unmake restores by copying it back: one record,
// so that no field can be forgotten in one of two lists.
struct UndoInfo {
    Move lastMove;
    uint32_t castle;
    int32_t fifty;
    int32_t epSquare;
    int32_t psqOpening[2];
    int32_t psqEndgame[2];
    int32_t materialIndex[2];
    uint64_t hash;
    uint64_t pawnHash;
};

// The position record. Its UndoInfo part is what make changes and unmake copies back whole.
struct Position : UndoInfo {
    // Kind bitboards, both colours together; index k - 1 is kind k.
    Bitboard pawns, knights, bishops, rooks, queens, kings;
    Bitboard occupied[3];  // [0] white, [1] black, [2] all
    int32_t board[64];     // kind on each square, 0 when empty
    int32_t kingSquare[2];
    int32_t side;
    int32_t ply;  // distance from the root of the current search
    int32_t historyCount;
    // Castling set up with the FEN, by right (the CastleRight bit index: white short, white
    // long, black short, black long): where king and rook start, the squares that must be
    // empty and the squares the king must not be attacked on. Standard chess has the usual
    // squares; make clears the rights of a square through castleMask.
    int8_t castleKingFrom[2];
    int8_t castleRook[4];
    bool chess960;  // castling rules, move text and FEN letters of Chess960
    uint8_t castleMask[64];
    Bitboard castlePath[4];
    Bitboard castleKingPath[4];
    uint64_t keyHistory[KEY_HISTORY_SIZE];

    Bitboard& kindSet(int kind) { return (&pawns)[kind - 1]; }
    Bitboard kindSet(int kind) const { return (&pawns)[kind - 1]; }
    Bitboard pieces(int colour, int kind) const { return kindSet(kind) & occupied[colour]; }
};

// Polyglot Random64 keys (compiled in).
extern const uint64_t pieceKey[2][8][64];
extern const uint64_t castleKey[16];
extern const uint64_t epKey[8];
extern const uint64_t sideKey;

extern const char* const START_FEN;

// Colour of the piece on s: black if in occupied[1] and not occupied[0], else white.
inline int pieceColour(const Position& pos, int s) {
    return ((pos.occupied[1] & ~pos.occupied[0]) >> s) & 1;
}

// What the FEN reader found wrong. The first five are faults of the placement field.
enum class FenError {
    None,
    BadCharacter,  // no piece letter, digit 1-8, '/' or blank: `found` on `rank`
    RankTooLong,   // more than eight squares on `rank`
    TooManyRanks,  // a ninth rank
    TooFewRanks,   // the placement ended (at a blank) after `rank` ranks
    KingCount,     // `colour` has `kings` kings instead of one
    BadSide,       // side to move is `found`, neither w nor b ('\0' when the text ended)
};

struct FenResult {
    FenError error = FenError::None;
    int rank = 0;  // 1-8 for placement errors; for TooFewRanks the count read
    char found = '\0';
    int colour = 0;
    int kings = 0;
    // Accepted as they are, but told to callers that want a strict reading.
    int shortRank = 0;     // first rank (1-8) with fewer than eight squares, 0 when none
    int shortSquares = 0;  // how many squares that rank had
    int moveNumber = 1;    // the full-move number after the clock, 1 when absent
    int castlingAt = 0;    // where the castling field starts in the text, and its length
    int castlingLength = 0;
};

inline bool fenOk(const FenResult& r) { return r.error == FenError::None; }
// True for the errors of the placement field (everything but the side to move).
inline bool fenPlacementError(const FenResult& r) {
    return r.error != FenError::None && r.error != FenError::BadSide;
}

// Sets up pos from a FEN text. Prints nothing; on error returns what went wrong and leaves pos
// as it was before the call. In Chess960 the castling field may also name rooks by file
// (HAha; KQkq is the outermost rook on that wing).
FenResult positionFromFen(Position& pos, const char* text, bool chess960 = false);
// FEN without counters. Chess960 positions name their castling rooks by file.
std::string positionToFen(const Position& pos);
// Switches the castling rules of a set-up position; rights standard chess cannot have are
// dropped when leaving Chess960.
void positionSetChess960(Position& pos, bool chess960);
// "0x" and 16 lower-case hex digits.
std::string keyToHex(uint64_t key);
// Board and state line to the dump file; eval is the static evaluation the state line shows.
void boardPrint(const Position& pos, int eval);

void make(Position& pos, UndoInfo& undo, Move m);
void unmake(Position& pos, const UndoInfo& undo);
// Before a move of a game is played: drops the oldest keys of the repetition history when a
// long game would outgrow it, keeping every key a search from the game's end can reach.
void trimKeyHistory(Position& pos);
void makeNull(Position& pos, UndoInfo& undo);
// The key after a move, as make computes it for plain moves and captures; castling, promotions,
// en passant and a new en-passant square are left out. Good enough to prefetch with.
inline uint64_t keyAfterPlainMove(const Position& pos, Move m) {
    const int f = moveFrom(m), t = moveTo(m), us = pos.side, kind = movePc(m), capt = moveCapt(m);
    uint64_t h = pos.hash ^ sideKey ^ pieceKey[us][kind][f] ^ pieceKey[us][kind][t] ^
                 castleKey[pos.castle ^ (pos.castle & pos.castleMask[f] & pos.castleMask[t])];
    if (pos.epSquare != -1) h ^= epKey[pos.epSquare & 7];
    if (capt >= PAWN && capt <= QUEEN) h ^= pieceKey[us ^ 1][capt][t];
    return h;
}
// The pawn key after a pawn move or a pawn capture, as make computes it for plain moves and
// captures (promotions and en passant left out, as above).
inline uint64_t pawnKeyAfterPlainMove(const Position& pos, Move m) {
    const int f = moveFrom(m), t = moveTo(m), us = pos.side;
    uint64_t h = pos.pawnHash;
    if (movePc(m) == PAWN) h ^= pieceKey[us][PAWN][f] ^ pieceKey[us][PAWN][t];
    if (moveCapt(m) == PAWN) h ^= pieceKey[us ^ 1][PAWN][t];
    return h;
}
// The key after a null move, as makeNull computes it.
inline uint64_t keyAfterNull(const Position& pos) {
    return pos.hash ^ sideKey ^ (pos.epSquare != -1 ? epKey[pos.epSquare & 7] : 0);
}
void unmakeNull(Position& pos, const UndoInfo& undo);

// True when the side to move is in check.
bool inCheck(const Position& pos);

// Recomputes from scratch everything make and unmake keep incrementally and compares; the
// checked build runs it after every make and unmake.
bool positionOk(const Position& pos);
