// Passed pawns: advance, free path, king distances, and the square rule in pawn endings.
#include "board/tables.h"
#include "eval/evalinfo.h"

namespace {
inline int absolute(int x) { return x < 0 ? -x : x; }
inline int promotionRank(int c) { return c == WHITE ? 7 : 0; }
constexpr RankWeights PASSED_RANK = rankWeights(W_PASSED_RANK_4, 4);
static_assert(W_PASSED_RANK_7 == W_PASSED_RANK_4 + 3);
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

template <typename Trace>
void evaluatePassedPawns(const Position& pos, EvalInfo& info, int c, Trace& trace) {
    using namespace passer;
    int o = c ^ 1;
    Bitboard passers = info.pawnEntry->passed & pos.occupied[c];
    if (!passers) return;
    bool pawnEnding = (pos.occupied[o] & ~pos.pawns & ~pos.kings) == 0;

    for (Bitboard b = passers; b;) {
        int p = popLsb(b);
        int r = c == WHITE ? rankOf(p) : 7 - rankOf(p);
        Score score;
        addWeight(score, trace, c, W_PASSED_PAWN);
        addRankWeight(score, trace, c, PASSED_RANK, r);
        info.opening[c] += score.opening;
        info.endgame[c] += score.endgame;
        // The path only scales by the rank: nothing more for a pawn near home, nor for one that a
        // lenient FEN put on its last rank (it has no square in front).
        int scale = passedScale[r];
        if (scale == 0) continue;

        int front = c == WHITE ? p + 8 : p - 8;
        int h = ENEMY_KING_DISTANCE * squareDistance(pos.kingSquare[o], front) -
                OWN_KING_DISTANCE * squareDistance(pos.kingSquare[c], front);

        if (pawnEnding && (cannotBeCaught(pos, p, c) || kingEscorts(pos, p, c))) {
            h += UNSTOPPABLE;
        } else {
            Bitboard path = frontSpan(c, bit(p));
            if (!(path & pos.occupied[o])) {
                Bitboard attacked = path & info.byAll[o];
                if (!attacked)
                    h += (path & ~info.byAll[c]) ? FREE_PATH : FREE_PATH_DEFENDED;
                else
                    h += (attacked & ~info.byAll[c]) ? ATTACKED_PATH : ATTACKED_PATH_DEFENDED;
            } else if (!((path & (info.byAll[o] | pos.occupied[o])) & ~info.byAll[c])) {
                h += BLOCKED_PATH_DEFENDED;
            }
            if (!(path & pos.occupied[c])) h += NO_OWN_BLOCKER;
        }

        if (info.byPawns[c] & bit(p))
            h += PAWN_PROTECTED;
        else if (info.byPawns[c] & bit(front))
            h += PAWN_SUPPORTED_AHEAD;
        int product = scale * h / DIVISOR;
        info.endgame[c] += product;
        traceNonlinear(trace, PART_PASSER_PATH, c, Score{0, product});
    }
}

template void evaluatePassedPawns(const Position&, EvalInfo&, int, NoTrace&);
template void evaluatePassedPawns(const Position&, EvalInfo&, int, EvalTrace&);
