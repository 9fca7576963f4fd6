/*
 * Turns move text into a move of a given legal list, and a legal move back into text. Reading SAN
 * takes two steps: the characters become a SanPattern without a look at the board, then each
 * listed move is held against it, so legality comes wholly from the caller's list. Text of the
 * exact coordinate shape skips the pattern and is compared by squares. Writing generates the legal
 * moves itself to find rivals, then plays the move and takes it back to learn of check or mate.
 */
#include "movegen/san.h"

#include <cstring>
#include <string>

#include "board/position.h"
#include "movegen/movegen.h"

const char* const MOVE_NOTATIONS =
    "SAN (Nf3, exd5, Nbd2, O-O, e8=Q, Qxf7#) or coordinate notation (e2e4, e1g1, e7e8q)";

namespace {
bool isFile(char c) { return c >= 'a' && c <= 'h'; }
bool isRank(char c) { return c >= '1' && c <= '8'; }

// strchr also finds the terminating zero, so c itself is tested too. Only capitals count: a small
// b is a file.
int pieceKind(char c) {
    const char* k = strchr("NBRQK", c);
    return c && k ? int(k - "NBRQK") + KNIGHT : 0;
}

// The remainder folds both cases together: 'q' stands at index 7, and 7 % 4 = 3 gives the same
// kind as 'Q'.
int promotionKind(char c) {
    const char* k = strchr("NBRQnbrq", c);
    return c && k ? int((k - "NBRQnbrq") % 4) + KNIGHT : 0;
}

// The wanted move in terms of the list: kind, target, optional from-file/rank, promotion.
struct SanPattern {
    int kind = PAWN;
    int to = NO_SQUARE;
    // Unset is -1, since 0 already means the a-file or the first rank.
    int fromFile = -1;
    int fromRank = -1;
    int prom = 0;
    int castleFile = -1;  // target file of the king for O-O (6) and O-O-O (2)
};

bool parse(std::string s, SanPattern& pat) {
    // Check, mate and annotation marks carry nothing the list needs.
    while (!s.empty() && strchr("+#!?", s.back())) s.pop_back();
    // Castling is matched whole, before the scan below would drop the hyphens and stop at the
    // first O.
    if (s == "O-O" || s == "0-0") {
        pat.castleFile = 6;
        return true;
    }
    if (s == "O-O-O" || s == "0-0-0") {
        pat.castleFile = 2;
        return true;
    }
    size_t i = 0;
    // Text made of marks alone is empty by now: s[0] then reads as zero, and the length test on
    // core rejects it.
    if (pieceKind(s[0])) pat.kind = pieceKind(s[i++]);
    std::string core;  // disambiguation and target, without capture marks
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == 'x' || c == ':' || c == '-') continue;
        if (isFile(c) || isRank(c)) {
            core += c;
            continue;
        }
        break;
    }
    // What is left can only be a promotion: "=Q", "Q" or "(Q)".
    std::string rest = s.substr(i);
    if (!rest.empty()) {
        if (pat.kind != PAWN) return false;
        if (rest[0] == '=') rest.erase(0, 1);
        if (rest.size() == 3 && rest[0] == '(' && rest[2] == ')') rest = rest.substr(1, 1);
        if (rest.size() != 1 || !promotionKind(rest[0])) return false;
        pat.prom = promotionKind(rest[0]);
    }
    if (core.size() < 2 || core.size() > 4) return false;
    const size_t n = core.size();
    if (!isFile(core[n - 2]) || !isRank(core[n - 1])) return false;
    // Nbd2 has left "bd2" in core: the last two characters are the target, the b before them the
    // from-file.
    pat.to = makeSquare(core[n - 2] - 'a', core[n - 1] - '1');
    std::string from = core.substr(0, n - 2);
    if (from.size() == 2) {
        if (!isFile(from[0]) || !isRank(from[1])) return false;
        pat.fromFile = from[0] - 'a';
        pat.fromRank = from[1] - '1';
    } else if (from.size() == 1) {
        if (isFile(from[0]))
            pat.fromFile = from[0] - 'a';
        else
            pat.fromRank = from[0] - '1';
    }
    // A pawn move without a from-file is a step along its file: "d5" never names exd5.
    if (pat.kind == PAWN && pat.fromFile < 0) pat.fromFile = fileOf(pat.to);
    return true;
}

bool fits(const SanPattern& pat, Move m) {
    // A castling move points from the king towards its wing in either notation.
    if (pat.castleFile >= 0)
        return isCastle(m) && (moveTo(m) > moveFrom(m)) == (pat.castleFile == 6);
    if (movePc(m) != pat.kind || moveTo(m) != pat.to) return false;
    if (pat.fromFile >= 0 && fileOf(moveFrom(m)) != pat.fromFile) return false;
    if (pat.fromRank >= 0 && rankOf(moveFrom(m)) != pat.fromRank) return false;
    // Compared both ways: "e8" does not fit a promoting pawn, nor "e4=Q" a plain step.
    return moveProm(m) == pat.prom;
}

bool coordinateShape(const char* t) {
    size_t n = strlen(t);
    if (n != 4 && n != 5) return false;
    if (!isFile(t[0]) || !isRank(t[1]) || !isFile(t[2]) || !isRank(t[3])) return false;
    return n == 4 || strchr("nbrq", t[4]);
}
}  // namespace

SanResult moveFromSan(const MoveList& legal, const char* text) {
    SanResult result;
    SanPattern pat;
    if (!text[0] || !parse(text, pat)) return result;
    result.status = SanStatus::Illegal;
    for (int i = 0; i < legal.count; ++i) {
        const Move m = legal.moves[i].move;
        if (!fits(pat, m)) continue;
        // A second fit ends the search, with the first one still in result.move.
        if (result.move) {
            result.status = SanStatus::Ambiguous;
            result.other = m;
            return result;
        }
        result.move = m;
        result.status = SanStatus::Ok;
    }
    return result;
}

SanResult moveFromText(const MoveList& legal, const char* text) {
    // The shape is tested first because SAN would take g1f3, having no piece letter, for a pawn
    // move.
    if (!coordinateShape(text)) return moveFromSan(legal, text);
    SanResult result;
    const int from = makeSquare(text[0] - 'a', text[1] - '1');
    const int to = makeSquare(text[2] - 'a', text[3] - '1');
    const int prom = text[4] ? promotionKind(text[4]) : 0;
    result.status = SanStatus::Illegal;
    for (int i = 0; i < legal.count; ++i) {
        const Move m = legal.moves[i].move;
        if (moveFrom(m) == from && moveTo(m) == to && moveProm(m) == prom) {
            result.status = SanStatus::Ok;
            result.move = m;
        }
    }
    return result;
}

std::string moveToSan(Position& pos, Move m) {
    std::string text;
    if (isCastle(m)) {
        text = moveTo(m) > moveFrom(m) ? "O-O" : "O-O-O";
    } else {
        const int kind = movePc(m);
        const int from = moveFrom(m), to = moveTo(m);
        const bool capture = moveCapt(m) != 0 || isEnPassant(m);
        if (kind == PAWN) {
            if (capture) text += char('a' + fileOf(from));
        } else {
            text += "  NBRQK"[kind];
            // The other moves of the same kind to the same square decide what is named.
            MoveList legal;
            genLegal(pos, legal);
            bool rival = false, sameFile = false, sameRank = false;
            for (int i = 0; i < legal.count; ++i) {
                const Move o = legal.moves[i].move;
                if (o == m || isCastle(o) || movePc(o) != kind || moveTo(o) != to) continue;
                rival = true;
                sameFile |= fileOf(moveFrom(o)) == fileOf(from);
                sameRank |= rankOf(moveFrom(o)) == rankOf(from);
            }
            // The file is enough unless a rival shares it; then the rank is named, and both if
            // another rival shares the rank. With queens on e4, h4 and h1, the one on h4 going to
            // e1 is written Qh4e1.
            if (rival && (!sameFile || sameRank)) text += char('a' + fileOf(from));
            if (rival && sameFile) text += char('1' + rankOf(from));
        }
        if (capture) text += 'x';
        text += char('a' + fileOf(to));
        text += char('1' + rankOf(to));
        if (isPromotion(m)) {
            text += '=';
            text += " PNBRQK"[moveProm(m)];
        }
    }
    UndoInfo undo;
    make(pos, undo, m);
    // The other side is to move now, so an empty reply list in check is mate. Stalemate gets no
    // mark.
    if (inCheck(pos)) {
        MoveList replies;
        genLegal(pos, replies);
        text += replies.count ? '+' : '#';
    }
    unmake(pos, undo);
    return text;
}
