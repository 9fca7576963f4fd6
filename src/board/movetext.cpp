// Coordinate move text: e2e4, e1g1 (castling as the king's move), e7e8q.
#include "board/movetext.h"

#include <cctype>
#include <cstring>

#include "board/movelist.h"

namespace {

// Turns moves into coordinate text and finds the move that a text names in a given list. Reading
// does not build a move: the squares and the promotion letter only select an entry of the list, so
// a move that is not in it gives MOVE_NONE. searchMovesRead cuts its text into words and passes
// each well-formed one to moveFromString.
bool squareText(const char* p) { return p[0] >= 'a' && p[0] <= 'h' && p[1] >= '1' && p[1] <= '8'; }

// A well-formed move text starts with two squares.
bool moveShape(const char* text) { return squareText(text) && squareText(text + 2); }
}  // namespace

std::string moveToString(Move m) {
    if (m == MOVE_NONE) return "0000";
    std::string text = {char('a' + fileOf(moveFrom(m))), char('1' + rankOf(moveFrom(m))),
                        char('a' + fileOf(moveTo(m))), char('1' + rankOf(moveTo(m)))};
    if (moveProm(m)) text += kindLetters[moveProm(m)];
    return text;
}

Move moveFromString(const MoveList& list, const char* text) {
    // Four characters must be there before the squares and text[4] are read; text[4] may be the
    // terminator.
    if (strnlen(text, 4) < 4 || !moveShape(text)) return MOVE_NONE;
    const int from = (text[0] - 'a') + 8 * (text[1] - '1');
    const int to = (text[2] - 'a') + 8 * (text[3] - '1');
    // A missing or unknown letter means a queen, so e7e8 reads as e7e8q.
    int wanted = QUEEN;
    // clang-format off
    switch (text[4]) {
    case 'n': case 'N': wanted = KNIGHT; break;
    case 'b': case 'B': wanted = BISHOP; break;
    case 'r': case 'R': wanted = ROOK; break;
    default: break;
    }
    // clang-format on
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.moves[i].move;
        if (moveFrom(m) != from || moveTo(m) != to) continue;
        if (!moveProm(m) || moveProm(m) == wanted) return m;
    }
    return MOVE_NONE;
}

void searchMovesRead(const MoveList& list, const char* text, Move* out) {
    int count = 0;
    const char* p = text;
    for (;;) {
        while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) break;
        char token[10];
        int n = 0;
        while (n < 9 && p[n] && !isspace(static_cast<unsigned char>(p[n]))) {
            token[n] = p[n];
            ++n;
        }
        token[n] = '\0';
        p += n;
        // The first word that is no move text, such as "depth", ends the list, while a well-formed
        // move missing from `list` is skipped.
        if (n < 4 || !moveShape(token)) break;
        const Move m = moveFromString(list, token);
        // Moves beyond the room are dropped; the list stays terminated.
        if (m && count < SEARCH_MOVES_ROOM) out[count++] = m;
    }
    out[count] = MOVE_NONE;
}
