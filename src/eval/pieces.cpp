// Piece activity: mobility, outposts, rook files, the seventh rank and attacks on the king.
#include "board/tables.h"
#include "eval/evalinfo.h"

namespace {
constexpr Bitboard OUTPOST_ZONE[2] = {0x00003C3C00000000ULL, 0x000000003C3C0000ULL};
constexpr Bitboard CENTRE_FILES = (FILE_A << 3) | (FILE_A << 4);
constexpr Bitboard EIGHTH_RANK[2] = {RANK_8, RANK_1};

// A piece reaching the enemy king zone counts as an attacker with its weight and its hits
// next to the king; one that misses the zone counts nothing.
inline void tallyKingAttack(EvalInfo& info, int o, Bitboard attacks, int weight) {
    if (!(attacks & info.kingZone[o])) return;
    info.kingAttackTally[o] += tallyAttacker(weight, bitCount(attacks & info.kingNear[o]));
}

// An outpost on s counts once, twice with a pawn holding it, and three times when the enemy
// also has no minor that can challenge it (any knight, or a bishop of the square's colour).
inline int outpostCount(const Position& pos, const EvalInfo& info, int c, int s) {
    if (!(info.byPawns[c] & bit(s))) return 1;
    int o = c ^ 1;
    Bitboard sameColour = (LIGHT_SQUARES & bit(s)) ? LIGHT_SQUARES : DARK_SQUARES;
    if (pos.pieces(o, KNIGHT) || (pos.pieces(o, BISHOP) & sameColour)) return 2;
    return 3;
}

// Adds an outpost's weight, by its file. Both weights are read as constants: a weight picked by
// index at run time cost 4 % of the search's speed.
template <Weight Side, Weight Centre, typename Trace>
inline void outpost(const Position& pos, const EvalInfo& info, int c, int s, Score& score,
                    Trace& trace) {
    bool centre = CENTRE_FILES & bit(s);
    int n = outpostCount(pos, info, c, s);
    score += (centre ? weightValue[Centre] : weightValue[Side]) * n;
    traceCount(trace, centre ? Centre : Side, c, n);
}

// What each kind's mobility is worth, and its weight as an attacker of the king.
struct KindWeights {
    Weight mobility;
    int attack;
};
constexpr KindWeights kindWeights[4] = {
    {W_KNIGHT_MOBILITY, kingDanger::KNIGHT_ATTACK},
    {W_BISHOP_MOBILITY, kingDanger::BISHOP_ATTACK},
    {W_ROOK_MOBILITY, kingDanger::ROOK_ATTACK},
    {W_QUEEN_MOBILITY, kingDanger::QUEEN_ATTACK},
};

// The pieces of one kind: mobility, attacks on the king, and what only that kind earns (`extra`,
// given the square). Returns their attacks together.
template <int Kind, typename Trace, typename Extra>
inline Bitboard kindActivity(const Position& pos, EvalInfo& info, int c, Bitboard occ, Score& score,
                             Trace& trace, Extra extra) {
    constexpr KindWeights w = kindWeights[Kind - KNIGHT];
    const Bitboard own = pos.occupied[c];
    Bitboard all = 0;
    for (Bitboard b = pos.pieces(c, Kind); b;) {
        int s = popLsb(b);
        Bitboard a = pieceAttacks<Kind>(s, occ);
        all |= a;
        addWeight(score, trace, c, w.mobility, bitCount(a & ~own));
        tallyKingAttack(info, c ^ 1, a, w.attack);
        extra(s);
    }
    return all;
}
}  // namespace

template <typename Trace>
void evaluatePieces(const Position& pos, EvalInfo& info, int c, Trace& trace) {
    int o = c ^ 1;
    Bitboard all = pos.occupied[2];
    Bitboard safe = OUTPOST_ZONE[c] & ~info.pawnSpan[o];
    Score score;
    // Enemy seventh-rank targets: pawns there, or the king shut in on its back rank.
    bool seventhTargets =
        (pos.pieces(o, PAWN) & SEVENTH_RANK[c]) || (bit(pos.kingSquare[o]) & EIGHTH_RANK[c]);

    // Minor pieces on safe squares in the enemy half are outposts.
    info.byKnights[c] = kindActivity<KNIGHT>(pos, info, c, all, score, trace, [&](int s) {
        if (safe & bit(s))
            outpost<W_KNIGHT_OUTPOST, W_KNIGHT_OUTPOST_CENTRE>(pos, info, c, s, score, trace);
    });

    // A bishop sees through its own queen.
    Bitboard bishopOcc = all & ~pos.pieces(c, QUEEN);
    info.byBishops[c] = kindActivity<BISHOP>(pos, info, c, bishopOcc, score, trace, [&](int s) {
        if (safe & bit(s))
            outpost<W_BISHOP_OUTPOST, W_BISHOP_OUTPOST_CENTRE>(pos, info, c, s, score, trace);
    });

    // Rooks see through their own rooks and queens.
    Bitboard rookOcc = all & ~pos.pieces(c, ROOK) & ~pos.pieces(c, QUEEN);
    bool enemyKingSafety = info.flags & (FLAG_WHITE_KING_SAFETY << o);
    int enemyKingFile = fileOf(pos.kingSquare[o]);
    info.byRooks[c] = kindActivity<ROOK>(pos, info, c, rookOcc, score, trace, [&](int s) {
        if (!(pos.pieces(c, PAWN) & fileMask[s])) {
            if (pos.pieces(o, PAWN) & fileMask[s])
                addWeight(score, trace, c, W_ROOK_HALF_OPEN_FILE);
            else
                addWeight(score, trace, c, W_ROOK_OPEN_FILE);
            if (enemyKingSafety) {
                int d = fileOf(s) - enemyKingFile;
                if (d == 0)
                    addWeight(score, trace, c, W_ROOK_ON_KING_FILE);
                else if (d == 1 || d == -1)
                    addWeight(score, trace, c, W_ROOK_BESIDE_KING_FILE);
            }
        }
        if ((SEVENTH_RANK[c] & bit(s)) && seventhTargets)
            addWeight(score, trace, c, W_ROOK_SEVENTH);
    });

    info.byQueens[c] = kindActivity<QUEEN>(pos, info, c, all, score, trace, [&](int s) {
        if ((SEVENTH_RANK[c] & bit(s)) && seventhTargets)
            addWeight(score, trace, c, W_QUEEN_SEVENTH);
    });

    info.opening[c] += score.opening;
    info.endgame[c] += score.endgame;
}

template void evaluatePieces(const Position&, EvalInfo&, int, NoTrace&);
template void evaluatePieces(const Position&, EvalInfo&, int, EvalTrace&);
