/*
 * Loads a FEN into a position only when it passes a chain of checks, and puts the first failure
 * into words. positionFromFenStrict runs the chain on a copy: the FEN reader, then the castling
 * field, then checkPosition, which looks at short ranks before the placement. Each later step
 * relies on the result of the reader, so the order matters. An empty string means success from one
 * end to the other, and the caller's position changes only then.
 */
#include "board/validate.h"

#include <cctype>
#include <cstdio>

#include "board/attacks.h"

namespace {
// Indexed by colour, so the order must match WHITE and BLACK.
const char* const colourNames[2] = {"white", "black"};

std::string squareName(int s) { return {char('a' + fileOf(s)), char('1' + rankOf(s))}; }

// A character as the reader met it; control characters and the end of the text by name.
std::string shown(char c) {
    if (c == '\0') return "the end of the text";
    if (c == '\n') return "an end of line";
    if (c == '\t') return "a tab";
    // The casts matter where char is signed: byte 0xe9 would otherwise be negative and print with
    // its sign extended, not as "byte 0xe9".
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) {
        char buffer[16];
        snprintf(buffer, sizeof(buffer), "byte 0x%02x", static_cast<unsigned char>(c));
        return buffer;
    }
    return std::string("'") + c + "'";
}
}  // namespace

// Stops at the first problem, white before black, so a position with several reports just one.
PositionCheck checkGamePosition(const Position& pos) {
    PositionCheck check;
    const Bitboard backRanks = RANK_1 | RANK_8;
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        // Set before the tests so that each early return already names the colour at fault.
        check.colour = colour;
        const Bitboard pawns = pos.pieces(colour, PAWN);
        if (pawns & backRanks) {
            check.problem = PositionProblem::PawnOnBackRank;
            // With several such pawns only the lowest-numbered square is reported.
            check.square = lsb(pawns & backRanks);
            return check;
        }
        if (popcount(pawns) > 8) {
            check.problem = PositionProblem::TooManyPawns;
            return check;
        }
        // Comes after the pawn count, so nine pawns among seventeen pieces are reported as too
        // many pawns.
        if (popcount(pos.occupied[colour]) > 16) {
            check.problem = PositionProblem::TooManyPieces;
            return check;
        }
    }
    // Drops the colour the loop left behind, so a position without problems returns the default
    // result.
    check = PositionCheck{};
    const int them = pos.side ^ 1;
    if (isAttacked(pos, pos.side, pos.pieces(them, KING))) {
        check.problem = PositionProblem::NotToMoveInCheck;
        check.colour = them;
    }
    return check;
}

PositionCheck checkPosition(const Position& pos, const FenResult& fen) {
    // Zero means no rank was short; ranks count from 1.
    if (fen.shortRank) {
        PositionCheck check;
        check.problem = PositionProblem::ShortRank;
        check.rank = fen.shortRank;
        check.squares = fen.shortSquares;
        return check;
    }
    return checkGamePosition(pos);
}

std::string fenErrorText(const FenResult& fen) {
    // For most errors fen.rank is the rank at fault, but TooFewRanks reads it as the number of
    // ranks found.
    const std::string rank = "rank " + std::to_string(fen.rank);
    switch (fen.error) {
    case FenError::None: return "";
    case FenError::BadCharacter:
        return rank + ": " + shown(fen.found) +
               " is not a piece letter (PNBRQK pnbrqk), a digit 1-8 or '/'";
    case FenError::RankTooLong: return rank + " has more than eight squares";
    case FenError::TooManyRanks: return "the placement has more than eight ranks";
    case FenError::TooFewRanks:
        return "the placement has only " + std::to_string(fen.rank) + " ranks (" +
               shown(fen.found) + " follows them where a rank should be)";
    case FenError::KingCount:
        if (fen.kings == 0) return std::string("no ") + colourNames[fen.colour] + " king";
        return std::to_string(fen.kings) + " " + colourNames[fen.colour] + " kings";
    case FenError::BadSide:
        // Handled apart because the general wording would read "side to move is the end of the
        // text".
        if (fen.found == '\0') return "no side to move: the text ends after the placement";
        return "side to move is " + shown(fen.found) + ", expected w or b";
    }
    return "unknown FEN error";
}

// Reads only the fields that belong to the problem: rank and squares for a short rank, square for
// a pawn on the back rank, colour for all but the short rank.
std::string positionProblemText(const PositionCheck& check) {
    switch (check.problem) {
    case PositionProblem::None: return "";
    case PositionProblem::ShortRank:
        return "rank " + std::to_string(check.rank) + " has only " + std::to_string(check.squares) +
               " squares";
    case PositionProblem::NotToMoveInCheck:
        return std::string("the side not to move (") + colourNames[check.colour] + ") is in check";
    case PositionProblem::PawnOnBackRank:
        return std::string(colourNames[check.colour]) + " pawn on " + squareName(check.square);
    case PositionProblem::TooManyPawns:
        return std::string("more than eight ") + colourNames[check.colour] + " pawns";
    case PositionProblem::TooManyPieces:
        return std::string("more than sixteen ") + colourNames[check.colour] + " pieces";
    }
    return "unknown position problem";
}

namespace {
// The castling field holds "-" or castling letters: KQkq, or in Chess960 also the files of the
// castling rooks. Chess960 letters without Chess960 would lose their rights without a word.
std::string castlingFieldText(const char* text, const FenResult& fen, const Position& pos,
                              bool chess960) {
    // The offset and length index into this very text, so fen must come from reading the same
    // string.
    const std::string field(text + fen.castlingAt, size_t(fen.castlingLength));
    if (field.empty() || field == "-") return "";
    bool files = false;
    for (char c : field) {
        const char upper = char(toupper(static_cast<unsigned char>(c)));
        if (upper == 'K' || upper == 'Q') continue;
        if (upper >= 'A' && upper <= 'H') {
            // Only noted here, since a later character may still be no castling letter at all, and
            // that error is told first.
            files = true;
            continue;
        }
        return "castling field '" + field + "': " + shown(c) +
               " is not a castling letter (KQkq, or rook files A-H a-h in Chess960)";
    }
    if (chess960) return "";
    // KQkq name the outermost rook of a wing in Chess960: rights standard chess drops.
    Position as960 = pos;
    // Reads the text again under Chess960 rules into the copy and looks for rights the first
    // reading lacks: with bits 0011 against 0001, 0011 & ~0001 leaves 0010, so a right would be
    // lost.
    const bool moreIn960 =
        fenOk(positionFromFen(as960, text, true)) && (as960.castle & ~pos.castle) != 0;
    if (files || moreIn960)
        return "castling field '" + field + "' is Chess960 castling (add --chess960)";
    return "";
}
}  // namespace

std::string positionFromFenStrict(Position& pos, const char* text, int* moveNumber, bool chess960) {
    Position scratch = pos;
    FenResult fen = positionFromFen(scratch, text, chess960);
    if (!fenOk(fen)) return fenErrorText(fen);
    std::string castling = castlingFieldText(text, fen, scratch, chess960);
    if (!castling.empty()) return castling;
    PositionCheck check = checkPosition(scratch, fen);
    if (check.problem != PositionProblem::None) return positionProblemText(check);
    // Reached only after every check, so on failure both pos and *moveNumber keep their old
    // values.
    pos = scratch;
    if (moveNumber) *moveNumber = fen.moveNumber;
    return "";
}
