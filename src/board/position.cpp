// FEN set-up and text, board display, make and unmake, and the invariant checker.
#include "board/position.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/movetext.h"
#include "board/tables.h"
#include "platform/output.h"

// Sets up a position from FEN, writes it back as text, and plays and takes back moves on it.
// Pieces are held twice, as bitboards and as kinds in board[], while the piece-square sums,
// material and hash keys are updated move by move. make saves the UndoInfo part of the position
// for the caller; unmake copies it back and reverses the rest from lastMove, so the two must pair
// up, last made first undone. keyHistory[historyCount] holds the current hash, and positionOk
// recomputes the derived values to compare them.
const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

#ifdef CORVANTH_CHECKED
// Release flags define NDEBUG, so the checked build has its own check that always fires.
#define POSITION_CHECK(pos, where)                                                        \
    do {                                                                                  \
        if (!positionOk(pos)) {                                                           \
            fprintf(stderr, "position invariant broken after %s (last move %s)\n", where, \
                    moveToString((pos).lastMove).c_str());                                \
            boardPrint(pos, 0);                                                           \
            abort();                                                                      \
        }                                                                                 \
    } while (0)
#define KING_CAPTURE_CHECK(m)                                                      \
    do {                                                                           \
        fprintf(stderr, "Move capturing the King: %s\n", moveToString(m).c_str()); \
        abort();                                                                   \
    } while (0)
#else
// Outside the checked build the macros do not evaluate their arguments, so an argument must have
// no side effect.
#define POSITION_CHECK(pos, where) ((void)0)
#define KING_CAPTURE_CHECK(m) ((void)0)
#endif

namespace {
const char* skipSpace(const char* p) {
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Adds a piece to the bitboards, the board and the running sums and keys; material is counted
// later. The square must be empty, since nothing is taken off first.
void putPiece(Position& pos, int colour, int kind, int s) {
    pos.kindSet(kind) |= bit(s);
    pos.occupied[colour] |= bit(s);
    pos.occupied[2] |= bit(s);
    pos.board[s] = kind;
    if (kind == KING) pos.kingSquare[colour] = s;
    pos.psqOpening[colour] += psqTable[colour][kind][s].opening;
    pos.psqEndgame[colour] += psqTable[colour][kind][s].endgame;
    pos.hash ^= pieceKey[colour][kind][s];
    if (kind == PAWN) pos.pawnHash ^= pieceKey[colour][kind][s];
}

// The king is left out. materialIndex starts from this count, make then adjusts it by differences,
// and positionOk compares the two.
int materialOf(const Position& pos, int colour) {
    int sum = 0;
    for (int k = PAWN; k <= QUEEN; ++k) sum += materialWeight[k] * popcount(pos.pieces(colour, k));
    return sum;
}

// Squares from a to b on one rank, both ends included.
Bitboard rankSpan(int a, int b) {
    Bitboard span = 0;
    for (int s = a < b ? a : b; s <= (a < b ? b : a); ++s) span |= bit(s);
    return span;
}

// A right survives only with its king and rook at home, so castling never moves a rook that is
// not there.
uint32_t castleRightsPossible(const Position& pos) {
    auto has = [&](int colour, int kind, int s) {
        return pos.board[s] == kind && pieceColour(pos, s) == colour;
    };
    uint32_t ok = 0;
    // Rights are numbered 0 to 3 as K, Q, k, q: the colour is right >> 1, and an odd number is the
    // queen's side.
    for (int right = 0; right < 4; ++right) {
        const int colour = right >> 1;
        if (has(colour, KING, pos.castleKingFrom[colour]) &&
            has(colour, ROOK, pos.castleRook[right]))
            ok |= 1u << right;
    }
    return ok;
}

// The rook squares of standard chess, and in Chess960 the rights named by a castling letter:
// K/Q the outermost rook on that wing, a file letter the rook on that file. The first letter
// for a wing wins; a letter without its king and rook on the back rank is dropped.
void castleLetter(Position& pos, char c) {
    const int colour = islower(static_cast<unsigned char>(c)) ? BLACK : WHITE;
    const int base = colour == WHITE ? A1 : A8;
    const int king = pos.kingSquare[colour];
    // The king must stand on its own back rank. A black king on e1 gives 4 - 56 = -52, and the
    // letter is dropped.
    if (king - base < 0 || king - base > 7) return;
    const Bitboard rooks = pos.pieces(colour, ROOK) & (RANK_1 << base);
    int rook = -1;
    const char upper = char(toupper(static_cast<unsigned char>(c)));
    if (upper == 'K') {
        // There is no break at the first rook: the scan moves away from the king, so the last hit
        // is the outermost one.
        for (int s = king + 1; s < base + 8; ++s)
            if (rooks & bit(s)) rook = s;
    } else if (upper == 'Q') {
        for (int s = king - 1; s >= base; --s)
            if (rooks & bit(s)) rook = s;
    } else if (upper >= 'A' && upper <= 'H' && (rooks & bit(base + upper - 'A'))) {
        rook = base + upper - 'A';
    }
    if (rook < 0) return;
    const int right = 2 * colour + (rook < king);
    if (pos.castle & (1u << right)) return;
    pos.castle |= 1u << right;
    pos.castleKingFrom[colour] = int8_t(king);
    pos.castleRook[right] = int8_t(rook);
}

// The masks make and castleAllowed read, from the rights held and their squares.
void castleTablesFill(Position& pos) {
    // make ands the rights with the masks of both squares of a move. 15 keeps all four rights;
    // with the standard rights held, h1 becomes 14, e1 becomes 12 and e8 becomes 3.
    memset(pos.castleMask, 15, sizeof(pos.castleMask));
    for (int right = 0; right < 4; ++right) {
        pos.castlePath[right] = pos.castleKingPath[right] = 0;
        if (!(pos.castle & (1u << right))) continue;
        const int colour = right >> 1;
        const bool kingSide = !(right & 1);
        const int king = pos.castleKingFrom[colour], rook = pos.castleRook[right];
        const int kingTo = castleKingTo(colour, kingSide), rookTo = castleRookTo(colour, kingSide);
        pos.castleKingPath[right] = rankSpan(king, kingTo);
        // The squares king and rook cross or land on, less the two they start from. White's queen
        // side in standard chess gives b1, c1 and d1, while castleKingPath holds c1, d1 and e1.
        pos.castlePath[right] =
            (rankSpan(king, kingTo) | rankSpan(rook, rookTo)) & ~(bit(king) | bit(rook));
        pos.castleMask[rook] &= uint8_t(~(1u << right));
        // A king move loses both rights of its colour together, so the bits cleared are 3 for
        // White and 12 for Black.
        pos.castleMask[king] &= uint8_t(~(3u << (2 * colour)));
    }
}

void castleStandardSquares(Position& pos) {
    pos.castleKingFrom[WHITE] = E1;
    pos.castleKingFrom[BLACK] = E8;
    pos.castleRook[0] = H1;
    pos.castleRook[1] = A1;
    pos.castleRook[2] = H8;
    pos.castleRook[3] = A8;
}

// The en-passant square as make would leave it: behind an enemy pawn that could just have
// stepped twice, and attacked by a pawn of the side to move (pins not considered).
bool epSquareValid(const Position& pos, int ep) {
    int us = pos.side, them = us ^ 1;
    // With White to move after e7e5, ep is e6 (44), the pawn stands on e5 (36), and its origin e7
    // (52) must be empty.
    if (rankOf(ep) != (us == WHITE ? 5 : 2)) return false;
    int pawnSquare = us == WHITE ? ep - 8 : ep + 8;
    int origin = us == WHITE ? ep + 8 : ep - 8;
    if (pos.occupied[2] & (bit(ep) | bit(origin))) return false;
    if (!(pos.pieces(them, PAWN) & bit(pawnSquare))) return false;
    // The squares an enemy pawn on ep would attack are the squares from which our pawns attack ep,
    // so one lookup with the other colour finds the capturers.
    return (pos.pieces(us, PAWN) & pawnAttacks[ep][them]) != 0;
}

int letterKind(char c) {
    const char* k = strchr("pnbrqk", tolower(static_cast<unsigned char>(c)));
    return k ? int(k - "pnbrqk") + 1 : 0;
}
}  // namespace

// The fields are read in order and later ones lean on earlier ones: the castling letters need the
// pieces and king squares, and the en-passant test needs the side to move. Text that ends after
// the side letter is accepted, with no castling rights, no en-passant square and a zero clock.
FenResult positionFromFen(Position& out, const char* text, bool chess960) {
    Position pos;  // the caller's position changes only on success
    memset(&pos, 0, sizeof(pos));
    pos.epSquare = -1;
    pos.chess960 = chess960;
    castleStandardSquares(pos);
    FenResult result;
    auto fail = [&](FenError error) {
        result.error = error;
        return result;
    };
    // A short rank is not an error: its missing squares stay empty, and the first such rank is
    // noted in the result.
    auto noteShortRank = [&](int rank, int file) {
        if (file < 8 && !result.shortRank) {
            result.shortRank = rank + 1;
            result.shortSquares = file;
        }
    };

    const char* p = text;
    int rank = 7, file = 0;
    bool rankAfterBlank = false;  // a blank ended the rank before: maybe the placement was short
    while (*p) {
        char c = *p;
        result.rank = rank + 1;
        if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) return fail(FenError::RankTooLong);
            ++p;
        } else if (c == '/' || c == ' ') {
            // A blank separates ranks just as a slash does, and ends the placement only after the
            // eighth rank.
            ++p;
            noteShortRank(rank, file);
            if (--rank < 0) {
                if (c == '/') return fail(FenError::TooManyRanks);
                break;
            }
            file = 0;
            rankAfterBlank = c == ' ';
        } else if (strchr("PNBRQKpnbrqk", c) && c != '\0') {
            if (file >= 8) return fail(FenError::RankTooLong);
            putPiece(pos, islower(static_cast<unsigned char>(c)) ? BLACK : WHITE, letterKind(c),
                     makeSquare(file, rank));
            ++file;
            ++p;
        } else {
            result.found = c;
            // In "8/8/8 w" the w is met when rank is 4, so 7 - 4 = 3 ranks were given.
            if (rankAfterBlank && file == 0) {
                // The side to move read as a rank: fewer than eight ranks.
                result.rank = 7 - rank;
                return fail(FenError::TooFewRanks);
            }
            return fail(FenError::BadCharacter);
        }
    }
    if (rank >= 0) noteShortRank(rank, file);
    result.rank = 0;

    p = skipSpace(p);
    char sideLetter = char(tolower(static_cast<unsigned char>(*p)));
    if (sideLetter != 'w' && sideLetter != 'b') {
        // The text may end inside the placement: then `found` stays '\0'.
        result.found = *p;
        return fail(FenError::BadSide);
    }
    pos.side = sideLetter == 'w' ? WHITE : BLACK;
    ++p;

    // A colour without exactly one king leaves make and the generators without a king to
    // track; refuse it like a bad placement.
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        int kings = popcount(pos.pieces(colour, KING));
        if (kings != 1) {
            result.colour = colour;
            result.kings = kings;
            return fail(FenError::KingCount);
        }
    }

    p = skipSpace(p);
    result.castlingAt = int(p - text);
    for (; *p && !isspace(static_cast<unsigned char>(*p)); ++p) {
        if (chess960) {
            castleLetter(pos, *p);
            continue;
        }
        if (*p == 'K') pos.castle |= WHITE_OO;
        if (*p == 'Q') pos.castle |= WHITE_OOO;
        if (*p == 'k') pos.castle |= BLACK_OO;
        if (*p == 'q') pos.castle |= BLACK_OOO;
    }
    result.castlingLength = int(p - text) - result.castlingAt;
    // Drops any right whose king or rook is not at home. The tables are filled afterwards because
    // they are built from the rights that remain.
    pos.castle &= castleRightsPossible(pos);
    castleTablesFill(pos);

    p = skipSpace(p);
    if (*p) {
        if (p[0] >= 'a' && p[0] <= 'h' && p[1] >= '1' && p[1] <= '8')
            pos.epSquare = makeSquare(p[0] - 'a', p[1] - '1');
        while (*p && !isspace(static_cast<unsigned char>(*p))) ++p;
        p = skipSpace(p);
        // The clock only feeds the fifty-move count; a huge number is capped, not wrapped.
        if (isdigit(static_cast<unsigned char>(*p))) {
            // The cap is tested before each digit is added: 99999 still takes one more and becomes
            // at most 999999, well inside an int. Further digits are read and ignored.
            for (; isdigit(static_cast<unsigned char>(*p)); ++p)
                if (pos.fifty < 100000) pos.fifty = pos.fifty * 10 + (*p - '0');
            // The move number is not part of the position; callers that print FENs want it.
            p = skipSpace(p);
            if (isdigit(static_cast<unsigned char>(*p))) {
                int number = 0;
                for (; isdigit(static_cast<unsigned char>(*p)); ++p)
                    if (number < 100000) number = number * 10 + (*p - '0');
                if (number > 0) result.moveNumber = number;
            }
        }
    }

    pos.materialIndex[WHITE] = materialOf(pos, WHITE);
    pos.materialIndex[BLACK] = materialOf(pos, BLACK);
    // This waits until the pieces and the side are known. Dropping a square on which no pawn can
    // capture gives the same hash as reaching the position through make.
    if (pos.epSquare != -1 && !epSquareValid(pos, pos.epSquare)) pos.epSquare = -1;
    if (pos.epSquare != -1) pos.hash ^= epKey[fileOf(pos.epSquare)];
    // sideKey is in the hash while White is to move; make and makeNull flip it at each turn.
    if (pos.side == WHITE) pos.hash ^= sideKey;
    pos.hash ^= castleKey[pos.castle];
    pos.keyHistory[0] = pos.hash;

    memcpy(&out, &pos, sizeof(pos));
    return result;
}

void trimKeyHistory(Position& pos) {
    // Repetition looks back at most `fifty` plies, and a search adds at most MAX_PLY more.
    constexpr int KEEP_KEYS = 512;
    if (pos.historyCount < KEY_HISTORY_SIZE - 1 - 2 * MAX_PLY) return;
    // The newest key is at historyCount, so a count of 1000 gives drop = 489: keys 489 to 1000
    // move to 0 to 511 and the count becomes 511. The current hash is then still at
    // keyHistory[historyCount].
    const int drop = pos.historyCount - (KEEP_KEYS - 1);
    // The two ranges overlap when fewer than 512 keys are dropped, which memcpy would not allow.
    memmove(pos.keyHistory, pos.keyHistory + drop, sizeof(uint64_t) * KEEP_KEYS);
    pos.historyCount -= drop;
}

// Writes the first four FEN fields; the fifty-move count and the move number are left off.
std::string positionToFen(const Position& pos) {
    // The longest text needs 82 bytes: 72 for the placement with its separators, 2 for the side, 5
    // for castling, 2 for en passant and 1 for the terminator.
    char buffer[128];
    char* p = buffer;
    for (int rank = 7; rank >= 0; --rank) {
        int run = 0;
        for (int file = 0; file < 8; ++file) {
            int s = makeSquare(file, rank);
            if (!pos.board[s]) {
                ++run;
                continue;
            }
            if (run) *p++ = char('0' + run);
            run = 0;
            *p++ = pieceLetters[pos.board[s] + 7 * pieceColour(pos, s)];
        }
        if (run) *p++ = char('0' + run);
        *p++ = rank ? '/' : ' ';
    }
    *p++ = pos.side == WHITE ? 'w' : 'b';
    *p++ = ' ';
    if (!pos.castle) *p++ = '-';
    // In Chess960 a right is written as the file of its rook, which castleLetter reads back to
    // that same rook even when another one stands further out.
    for (int i = 0; i < 4; ++i) {
        if (!(pos.castle & (1u << i))) continue;
        if (pos.chess960)
            *p++ = char((i < 2 ? 'A' : 'a') + fileOf(pos.castleRook[i]));
        else
            *p++ = "KQkq"[i];
    }
    *p++ = ' ';
    if (pos.epSquare == -1) {
        *p++ = '-';
    } else {
        *p++ = char('a' + fileOf(pos.epSquare));
        *p++ = char('1' + rankOf(pos.epSquare));
    }
    *p = '\0';
    return buffer;
}

void positionSetChess960(Position& pos, bool chess960) {
    if (pos.chess960 == chess960) return;
    pos.chess960 = chess960;
    if (chess960) return;  // standard rights are Chess960 rights as they stand
    const uint32_t old = pos.castle;
    // Copied before castleStandardSquares overwrites the fields. A right is then kept only if its
    // king and rook already stood on the standard squares.
    const int8_t kings[2] = {pos.castleKingFrom[WHITE], pos.castleKingFrom[BLACK]};
    const int8_t rooks[4] = {pos.castleRook[0], pos.castleRook[1], pos.castleRook[2],
                             pos.castleRook[3]};
    castleStandardSquares(pos);
    for (int right = 0; right < 4; ++right)
        if (kings[right >> 1] != pos.castleKingFrom[right >> 1] ||
            rooks[right] != pos.castleRook[right])
            pos.castle &= ~(1u << right);
    castleTablesFill(pos);
    pos.hash ^= castleKey[old ^ pos.castle];
    // The newest history entry must stay equal to the hash, which has just changed with the
    // rights.
    pos.keyHistory[pos.historyCount] = pos.hash;
}

std::string keyToHex(uint64_t key) {
    // "0x", sixteen digits and the terminator make 19.
    char buffer[19];
    snprintf(buffer, sizeof(buffer), "0x%016llx", static_cast<unsigned long long>(key));
    return buffer;
}

void boardPrint(const Position& pos, int eval) {
    for (int rank = 7; rank >= 0; --rank) {
        outPrint(OUT_DUMP, "\n%d  ", rank + 1);
        for (int file = 0; file < 8; ++file) {
            int s = makeSquare(file, rank);
            outPrint(OUT_DUMP, "%c ", pieceLetters[pos.board[s] + 7 * pieceColour(pos, s)]);
        }
    }
    outPrint(OUT_DUMP, "\n\n");
    outPrint(OUT_DUMP, "   a b c d e f g h \n\n");
    outPrint(OUT_DUMP, "FEN %s\n", positionToFen(pos).c_str());
    // One move after a set-up with White to move, historyCount is 1 and Black is to move: 1 / 2 +
    // 1 = 1. After the reply it is 2 / 2 + 0 = 1, so both half-moves share a number.
    outPrint(OUT_DUMP, "%d.%s%s ", pos.historyCount / 2 + (pos.side == BLACK),
             pos.side == BLACK ? " " : " ..", moveToString(pos.lastMove).c_str());
    outPrint(OUT_DUMP, "%s, ", pos.side == WHITE ? "WHITE" : "BLACK");
    outPrint(OUT_DUMP, "Castle = %d, ", int(pos.castle));
    outPrint(OUT_DUMP, "Ep = %d, ", pos.epSquare);
    outPrint(OUT_DUMP, "Fifty = %d, ", pos.fifty);
    outPrint(OUT_DUMP, "Ev = %d, ", eval);
    outPrint(OUT_DUMP, "Ch = %s,\n", inCheck(pos) ? "T" : "F");
    outPrint(OUT_DUMP, "H = %s, ", keyToHex(pos.hash).c_str());
    outPrint(OUT_DUMP, "PH = %s\n", keyToHex(pos.pawnHash).c_str());
}

bool inCheck(const Position& pos) {
    return isAttacked(pos, pos.side ^ 1, pos.kings & pos.occupied[pos.side]);
}

namespace {
// The squares of a castling move: it goes from the king towards the rook (to the king's
// destination in standard chess, to the rook itself in Chess960), so the wing is the direction.
struct CastleSquares {
    int kingTo, rookFrom, rookTo;
};

// make and unmake both ask here, so they agree on the squares; make leaves castleRook alone, so
// the answer is the same afterwards. White's e1 to g1 gives king g1, rook 0 as the one that moves,
// and f1 as its end square.
inline CastleSquares castleSquares(const Position& pos, int us, int from, int to) {
    const bool kingSide = to > from;
    return {castleKingTo(us, kingSide), pos.castleRook[2 * us + !kingSide],
            castleRookTo(us, kingSide)};
}

// The assignment copies only the UndoInfo base of Position. It has to run before any of those
// fields change.
inline void saveUndo(const Position& pos, UndoInfo& undo) { undo = pos; }

inline void movePsq(Position& pos, int c, int k, int f, int t) {
    pos.psqOpening[c] += psqTable[c][k][t].opening - psqTable[c][k][f].opening;
    pos.psqEndgame[c] += psqTable[c][k][t].endgame - psqTable[c][k][f].endgame;
}
}  // namespace

// Expects a pseudo-legal move of the side to move and does not test whether it leaves the king in
// check. The first switch moves the piece, the second removes what it captured, and the lines
// after them update occupancy, history and side for all kinds of move.
void make(Position& pos, UndoInfo& undo, Move m) {
    saveUndo(pos, undo);
    const int f = moveFrom(m), t = moveTo(m);
    const int us = pos.side, them = us ^ 1;
    const Bitboard ft = bit(f) | bit(t);

    const int oldEp = pos.epSquare;
    pos.epSquare = -1;
    pos.lastMove = m;
    pos.fifty++;
    const uint32_t oldCastle = pos.castle;
    // Both squares count: a rook captured at home loses the right just as one that moves away
    // does.
    pos.castle = oldCastle & pos.castleMask[f] & pos.castleMask[t];

    uint64_t hash = pos.hash;
    if (oldEp != -1) hash ^= epKey[oldEp & 7];
    // One lookup with the changed rights replaces taking out the old key and putting in the new
    // one. That needs a table where castleKey[a] ^ castleKey[b] equals castleKey[a ^ b]; otherwise
    // positionOk, which hashes castleKey[pos.castle] afresh, would report a mismatch.
    hash ^= castleKey[pos.castle ^ oldCastle] ^ sideKey;
    // Emptied before the switch, because in Chess960 the king or the rook may end on f and is then
    // written there.
    pos.board[f] = EMPTY;

    switch (moveTypeCode(m)) {
    case PAWN:
        pos.pawns ^= ft;
        pos.board[t] = PAWN;
        hash ^= pieceKey[us][PAWN][f] ^ pieceKey[us][PAWN][t];
        pos.pawnHash ^= pieceKey[us][PAWN][f] ^ pieceKey[us][PAWN][t];
        movePsq(pos, us, PAWN, f, t);
        pos.fifty = 0;
        break;
    case KNIGHT:
    case BISHOP:
    case ROOK:
    case QUEEN: {
        const int k = movePc(m);
        pos.kindSet(k) ^= ft;
        pos.board[t] = k;
        hash ^= pieceKey[us][k][f] ^ pieceKey[us][k][t];
        movePsq(pos, us, k, f, t);
        break;
    }
    case KING:
        pos.kingSquare[us] = t;
        pos.kings ^= ft;
        pos.board[t] = KING;
        hash ^= pieceKey[us][KING][f] ^ pieceKey[us][KING][t];
        movePsq(pos, us, KING, f, t);
        break;
    case KING | 8: {  // castling; in Chess960 king and rook may stay, swap or share squares
        const CastleSquares c = castleSquares(pos, us, f, t);
        // A piece that stays put gives an empty mask. King f1 and rook g1 changing places give two
        // equal masks, which cancel in occupied[us].
        const Bitboard kingMove = bit(f) ^ bit(c.kingTo),
                       rookMove = bit(c.rookFrom) ^ bit(c.rookTo);
        pos.kingSquare[us] = c.kingTo;
        pos.kings ^= kingMove;
        pos.rooks ^= rookMove;
        pos.occupied[us] ^= kingMove ^ rookMove ^ ft;  // the common part below flips ft back
        // The rook's square is emptied before king and rook are written, since either of them may
        // land on it.
        pos.board[c.rookFrom] = EMPTY;
        pos.board[c.kingTo] = KING;
        pos.board[c.rookTo] = ROOK;
        hash ^= pieceKey[us][KING][f] ^ pieceKey[us][KING][c.kingTo] ^
                pieceKey[us][ROOK][c.rookFrom] ^ pieceKey[us][ROOK][c.rookTo];
        movePsq(pos, us, KING, f, c.kingTo);
        movePsq(pos, us, ROOK, c.rookFrom, c.rookTo);
        break;
    }
    case PAWN | 16: {  // double step
        pos.board[t] = PAWN;
        pos.pawns ^= ft;
        const int e = (f + t) / 2;
        // For e2e4, e is (12 + 28) / 2 = 20, which is e3. The square is recorded only when an
        // enemy pawn attacks it, as epSquareValid also demands, so a double step that no pawn can
        // answer hashes like the same placement reached another way.
        if (pos.pawns & pos.occupied[them] & pawnAttacks[e][us]) {
            pos.epSquare = e;
            hash ^= epKey[e & 7];
        }
        hash ^= pieceKey[us][PAWN][f] ^ pieceKey[us][PAWN][t];
        pos.pawnHash ^= pieceKey[us][PAWN][f] ^ pieceKey[us][PAWN][t];
        movePsq(pos, us, PAWN, f, t);
        pos.fifty = 0;
        break;
    }
    case PAWN | 32: {  // promotion
        const int p = moveProm(m);
        // Only f changes in the pawn set, because no pawn arrives on t; the new piece enters its
        // own set there.
        pos.pawns ^= bit(f);
        pos.fifty = 0;
        pos.materialIndex[us] += materialWeight[p] - materialWeight[PAWN];
        pos.psqOpening[us] += psqTable[us][p][t].opening - psqTable[us][PAWN][f].opening;
        pos.psqEndgame[us] += psqTable[us][p][t].endgame - psqTable[us][PAWN][f].endgame;
        hash ^= pieceKey[us][PAWN][f] ^ pieceKey[us][p][t];
        pos.pawnHash ^= pieceKey[us][PAWN][f];
        pos.board[t] = p;
        pos.kindSet(p) ^= bit(t);
        break;
    }
    }

    switch (captureCode(m)) {
    case 0: break;
    // A captured pawn also leaves pawnHash, and is then handled like any other captured piece.
    case PAWN: pos.pawnHash ^= pieceKey[them][PAWN][t]; [[fallthrough]];
    case KNIGHT:
    case BISHOP:
    case ROOK:
    case QUEEN: {
        const int c = moveCapt(m);
        // Kind sets hold both colours. When a knight takes a knight, the mover's flip has already
        // cleared t in the shared set, and this second flip sets it again. Setting or clearing the
        // bit outright in either place would break that case.
        pos.kindSet(c) ^= bit(t);
        pos.occupied[them] ^= bit(t);
        pos.fifty = 0;
        pos.psqOpening[them] -= psqTable[them][c][t].opening;
        pos.psqEndgame[them] -= psqTable[them][c][t].endgame;
        pos.materialIndex[them] -= materialWeight[c];
        hash ^= pieceKey[them][c][t];
        break;
    }
    case PAWN | 8: {  // en passant
        // For e5xd6, t is d6 (43) and the captured pawn stands on d5 (35).
        const int s = us == WHITE ? t - 8 : t + 8;
        pos.board[s] = EMPTY;
        pos.pawns ^= bit(s);
        pos.occupied[them] ^= bit(s);
        pos.fifty = 0;
        pos.psqOpening[them] -= psqTable[them][PAWN][s].opening;
        pos.psqEndgame[them] -= psqTable[them][PAWN][s].endgame;
        pos.materialIndex[them] -= materialWeight[PAWN];
        hash ^= pieceKey[them][PAWN][s];
        pos.pawnHash ^= pieceKey[them][PAWN][s];
        break;
    }
    default:
        // Only a legality fault elsewhere gets here.
        KING_CAPTURE_CHECK(m);
        break;
    }

    pos.hash = hash;
    pos.occupied[us] ^= ft;
    // Rebuilt from the two sides rather than flipped, because t was already occupied before a
    // capture but not before a quiet move.
    pos.occupied[2] = pos.occupied[0] | pos.occupied[1];
    pos.ply++;
    // The index is not tested here, so trimKeyHistory has to make room in the array beforehand.
    pos.keyHistory[++pos.historyCount] = hash;
    pos.side = them;
    POSITION_CHECK(pos, "make");
}

void unmake(Position& pos, const UndoInfo& undo) {
    // Read before the undo copy below, which puts back the lastMove of the position before.
    const Move m = pos.lastMove;
    const int f = moveFrom(m), t = moveTo(m);
    const int them = pos.side, us = them ^ 1;
    const Bitboard ft = bit(f) | bit(t);

    pos.ply--;
    pos.historyCount--;
    pos.side = us;
    // The hash, the clock and the en-passant square come back with this copy, so the cases below
    // deal only with the pieces.
    static_cast<UndoInfo&>(pos) = undo;

    switch (moveTypeCode(m)) {
    case PAWN:
    case PAWN | 16:
        pos.board[f] = PAWN;
        pos.pawns ^= ft;
        break;
    case KNIGHT:
    case BISHOP:
    case ROOK:
    case QUEEN: {
        const int k = movePc(m);
        pos.board[f] = k;
        pos.kindSet(k) ^= ft;
        break;
    }
    case KING:
        pos.board[f] = KING;
        pos.kingSquare[us] = f;
        pos.kings ^= ft;
        break;
    case KING | 8: {  // all of it here: the king's and the rook's squares may overlap
        const CastleSquares c = castleSquares(pos, us, f, t);
        const Bitboard kingMove = bit(f) ^ bit(c.kingTo),
                       rookMove = bit(c.rookFrom) ^ bit(c.rookTo);
        pos.kingSquare[us] = f;
        pos.kings ^= kingMove;
        pos.rooks ^= rookMove;
        // The occupancy is complete after this step, so the case returns before the common ending,
        // which would flip f and t again.
        pos.occupied[us] ^= kingMove ^ rookMove;
        pos.occupied[2] = pos.occupied[0] | pos.occupied[1];
        // Both end squares are emptied before king and rook go back, as a start square may be one
        // of them.
        pos.board[c.kingTo] = EMPTY;
        pos.board[c.rookTo] = EMPTY;
        pos.board[f] = KING;
        pos.board[c.rookFrom] = ROOK;
        POSITION_CHECK(pos, "unmake");
        return;
    }
    case PAWN | 32:
        pos.board[f] = PAWN;
        pos.pawns ^= bit(f);
        // If the promotion captured a piece of the same kind, this clears t and the capture case
        // below sets it again for the captured piece.
        pos.kindSet(moveProm(m)) ^= bit(t);
        break;
    }

    switch (captureCode(m)) {
    // The first switch puts back only f. What stands on t is settled here: it is emptied, or given
    // back to the captured piece.
    case 0: pos.board[t] = EMPTY; break;
    case PAWN | 8: {
        const int s = us == WHITE ? t - 8 : t + 8;
        pos.board[t] = EMPTY;
        pos.board[s] = PAWN;
        pos.pawns ^= bit(s);
        pos.occupied[them] ^= bit(s);
        break;
    }
    default: {
        const int c = moveCapt(m);
        if (c >= PAWN && c <= QUEEN) {
            pos.board[t] = c;
            pos.kindSet(c) ^= bit(t);
            pos.occupied[them] ^= bit(t);
        } else {
            pos.board[t] = c;  // a king "captured" by a faulty move: its bits never left
        }
        break;
    }
    }

    pos.occupied[us] ^= ft;
    pos.occupied[2] = pos.occupied[0] | pos.occupied[1];
    POSITION_CHECK(pos, "unmake");
}

// Passes the turn without moving a piece, so pawnHash, the sums and the castling rights stay valid
// as they are. It does not test whether the side to move is in check.
void makeNull(Position& pos, UndoInfo& undo) {
    saveUndo(pos, undo);
    if (pos.epSquare != -1) pos.hash ^= epKey[pos.epSquare & 7];
    pos.hash ^= sideKey;
    pos.epSquare = -1;
    pos.lastMove = MOVE_NONE;
    // Repetition looks back at most `fifty` plies, so a zero keeps it from looking past the null
    // move.
    pos.fifty = 0;
    pos.ply++;
    pos.keyHistory[++pos.historyCount] = pos.hash;
    pos.side ^= 1;
    POSITION_CHECK(pos, "makeNull");
}

// Once later moves are taken back, these four are the saved fields that makeNull changed, so the
// rest of undo need not be copied.
void unmakeNull(Position& pos, const UndoInfo& undo) {
    pos.historyCount--;
    pos.ply--;
    pos.side ^= 1;
    pos.lastMove = undo.lastMove;
    pos.epSquare = undo.epSquare;
    pos.fifty = undo.fifty;
    pos.hash = undo.hash;
    POSITION_CHECK(pos, "unmakeNull");
}

bool positionOk(const Position& pos) {
    // The loop reads the six kind sets as one array, so Position must keep them next to each
    // other, beginning with pawns.
    const Bitboard* kinds = &pos.pawns;
    Bitboard all = 0;
    for (int k = 0; k < 6; ++k) {
        if (all & kinds[k]) return false;
        all |= kinds[k];
    }
    if (all != pos.occupied[2] || (pos.occupied[0] | pos.occupied[1]) != pos.occupied[2] ||
        (pos.occupied[0] & pos.occupied[1]))
        return false;
    if (pos.side != WHITE && pos.side != BLACK) return false;
    if (pos.historyCount < 0 || pos.historyCount >= KEY_HISTORY_SIZE) return false;
    if (pos.castle > 15 || pos.fifty < 0) return false;

    uint64_t hash = 0, pawnHash = 0;
    int opening[2] = {0, 0}, endgame[2] = {0, 0};
    for (int s = 0; s < 64; ++s) {
        int k = pos.board[s];
        // Tested before k is used as an index into the key and piece-square tables.
        if (k < EMPTY || k > KING) return false;
        if (k == EMPTY) {
            if (pos.occupied[2] & bit(s)) return false;
            continue;
        }
        if (!(pos.kindSet(k) & bit(s))) return false;
        int c = pieceColour(pos, s);
        hash ^= pieceKey[c][k][s];
        if (k == PAWN) pawnHash ^= pieceKey[c][k][s];
        opening[c] += psqTable[c][k][s].opening;
        endgame[c] += psqTable[c][k][s].endgame;
    }
    for (int c = WHITE; c <= BLACK; ++c) {
        // Equality demands exactly one king of the colour as well as the right square. The & 63
        // keeps the shift in range even when kingSquare holds a wrong value.
        if (pos.pieces(c, KING) != bit(pos.kingSquare[c] & 63)) return false;
        if (opening[c] != pos.psqOpening[c] || endgame[c] != pos.psqEndgame[c]) return false;
        if (materialOf(pos, c) != pos.materialIndex[c]) return false;
    }
    if ((pos.castle & ~castleRightsPossible(pos)) != 0) return false;
    if (pos.epSquare != -1) {
        // The range is tested first, because epSquareValid shifts bits by the square it is given.
        if (pos.epSquare < 0 || pos.epSquare > 63 || !epSquareValid(pos, pos.epSquare))
            return false;
        hash ^= epKey[fileOf(pos.epSquare)];
    }
    if (pos.side == WHITE) hash ^= sideKey;
    hash ^= castleKey[pos.castle];
    return hash == pos.hash && pawnHash == pos.pawnHash &&
           pos.keyHistory[pos.historyCount] == pos.hash;
}
