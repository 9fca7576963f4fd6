// Stricter checks than set-up makes, and FEN errors in words, for the tools and tests. The
// engine's position command refuses what checkGamePosition finds and takes the rest leniently.
#pragma once

#include <string>

#include "board/position.h"

enum class PositionProblem {
    None,
    ShortRank,         // a rank of the FEN text adds up to fewer than eight squares
    NotToMoveInCheck,  // the side that just moved left its king in check
    PawnOnBackRank,    // a pawn on the first or eighth rank
    TooManyPawns,      // more than eight pawns of one colour
    TooManyPieces,     // more than sixteen pieces of one colour
};

struct PositionCheck {
    PositionProblem problem = PositionProblem::None;
    int colour = 0;
    int square = NO_SQUARE;  // the pawn on the back rank
    int rank = 0;            // the short rank (1-8) and its squares
    int squares = 0;
};

// The problems of a placement that no game reaches: one king of each colour is set-up's own
// check, the rest is here. Legal moves keep a position free of them.
PositionCheck checkGamePosition(const Position& pos);

// Problems of a position that set-up accepted, short ranks first; `fen` is set-up's result for
// the same text.
PositionCheck checkPosition(const Position& pos, const FenResult& fen);

// "rank 6 has more than eight squares", "no black king", ...; empty for no error.
std::string fenErrorText(const FenResult& fen);
std::string positionProblemText(const PositionCheck& check);

// Set-up with every check above: empty on success, otherwise what is wrong. The move number
// read goes to *moveNumber when given.
std::string positionFromFenStrict(Position& pos, const char* text, int* moveNumber = nullptr,
                                  bool chess960 = false);
