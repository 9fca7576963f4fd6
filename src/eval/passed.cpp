// Passed pawns: advance, free path, king distances, and the square rule in pawn endings.
#include "board/tables.h"
#include "eval/evalinfo.h"

namespace {
inline int absolute(int x) { return x < 0 ? -x : x; }
inline int promotionRank(int c) { return c == WHITE ? 7 : 0; }
}  // namespace

bool cannotBeCaught(const Position& pos, int p, int c) {
    if (frontSpan(c, bit(p)) & pos.occupied[2]) return false;
    int q = p;
    // From its second rank the pawn's first step is a double step.
    if (rankOf(p) == (c == WHITE ? 1 : 6)) q = c == WHITE ? p + 8 : p - 8;
    int n = absolute(promotionRank(c) - rankOf(q));
    if (pos.side != c) ++n;
    int enemyKing = pos.kingSquare[c ^ 1];
    int df = absolute(fileOf(enemyKing) - fileOf(p));
    int dr = absolute(rankOf(enemyKing) - promotionRank(c));
    return n < (df > dr ? df : dr);
}

bool kingEscorts(const Position& pos, int p, int c) {
    int king = pos.kingSquare[c];
    int df = absolute(fileOf(king) - fileOf(p));
    if (df > 1 || absolute(rankOf(king) - promotionRank(c)) > 1) return false;
    int dr = absolute(rankOf(king) - rankOf(p));
    if ((df > dr ? df : dr) != 1) return false;
    // On a rook file the king in front of its pawn only blocks it.
    bool rookFile = fileOf(p) == 0 || fileOf(p) == 7;
    return !(df == 0 && rookFile);
}

void evaluatePassedPawns(const Position& pos, EvalInfo& info, int c) {
    int o = c ^ 1;
    Bitboard passers = info.pawnEntry->passed & pos.occupied[c];
    if (!passers) return;
    bool pawnEnding = (pos.occupied[o] & ~pos.pawns & ~pos.kings) == 0;

    for (Bitboard b = passers; b;) {
        int p = popLsb(b);
        int r = c == WHITE ? rankOf(p) : 7 - rankOf(p);
        int bonus = passedBonus[r];
        info.opening[c] += bonus * 120 / 128 + 20;
        info.endgame[c] += bonus * 60 / 128 + 10;
        // H only scales the bonus: nothing more to add for a pawn near home, nor for one that a
        // lenient FEN put on its last rank (it has no square in front).
        if (bonus == 0) continue;

        int front = c == WHITE ? p + 8 : p - 8;
        int h = 40 * squareDistance(pos.kingSquare[o], front) -
                20 * squareDistance(pos.kingSquare[c], front);

        if (pawnEnding && (cannotBeCaught(pos, p, c) || kingEscorts(pos, p, c))) {
            h += 800;
        } else {
            Bitboard path = frontSpan(c, bit(p));
            if (!(path & pos.occupied[o])) {
                Bitboard attacked = path & info.byAll[o];
                if (!attacked)
                    h += (path & ~info.byAll[c]) ? 70 : 80;
                else
                    h += (attacked & ~info.byAll[c]) ? 40 : 60;
            } else if (!((path & (info.byAll[o] | pos.occupied[o])) & ~info.byAll[c])) {
                h += 10;
            }
            if (!(path & pos.occupied[c])) h += 10;
        }

        if (info.byPawns[c] & bit(p))
            h += 10;
        else if (info.byPawns[c] & bit(front))
            h += 15;
        info.endgame[c] += bonus * h / 128;
    }
}
