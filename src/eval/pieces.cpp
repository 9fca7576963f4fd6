// Piece activity: mobility, outposts, rook files, the seventh rank and attacks on the king.
#include "board/tables.h"
#include "eval/evalinfo.h"

namespace {
constexpr Bitboard OUTPOST_ZONE[2] = {0x00003C3C00000000ULL, 0x000000003C3C0000ULL};
constexpr Bitboard EIGHTH_RANK[2] = {RANK_8, RANK_1};
constexpr int KNIGHT_WEIGHT = 2, BISHOP_WEIGHT = 2, ROOK_WEIGHT = 3, QUEEN_WEIGHT = 5;

// A piece reaching the enemy king zone counts as an attacker with its weight and its hits
// next to the king; one that misses the zone counts nothing.
inline void tallyKingAttack(EvalInfo& info, int o, Bitboard attacks, int weight) {
    if (!(attacks & info.kingZone[o])) return;
    info.kingAttackTally[o] += (1 << 20) + (weight << 10) + bitCount(attacks & info.kingNear[o]);
}

// Outpost value v for a minor on s, scaled by its pawn support and the enemy's ability to
// challenge it (any knight, or a bishop of the square's colour).
inline int outpostBonus(const Position& pos, const EvalInfo& info, int c, int s, int v) {
    if (!(info.byPawns[c] & bit(s))) return v;
    int o = c ^ 1;
    Bitboard sameColour = (LIGHT_SQUARES & bit(s)) ? LIGHT_SQUARES : DARK_SQUARES;
    if (pos.pieces(o, KNIGHT) || (pos.pieces(o, BISHOP) & sameColour)) return 2 * v;
    return 3 * v;
}


// What each kind's mobility is worth per square it reaches (opening, endgame), and its weight
// as an attacker of the king.
struct KindWeights {
    int opening, endgame, attack;
};
constexpr KindWeights kindWeights[7] = {
    {0, 0, 0}, {0, 0, 0}, {1, 4, KNIGHT_WEIGHT}, {5, 4, BISHOP_WEIGHT},
    {3, 3, ROOK_WEIGHT}, {2, 1, QUEEN_WEIGHT}, {0, 0, 0},
};

// The pieces of one kind: mobility, attacks on the king, and what only that kind earns (`extra`,
// given the square). Returns their attacks together.
template <int Kind, typename Extra>
inline Bitboard kindActivity(const Position& pos, EvalInfo& info, int c, Bitboard occ,
                             int& opening, int& endgame, Extra extra) {
    constexpr KindWeights w = kindWeights[Kind];
    const Bitboard own = pos.occupied[c];
    Bitboard all = 0;
    for (Bitboard b = pos.pieces(c, Kind); b;) {
        int s = popLsb(b);
        Bitboard a = pieceAttacks<Kind>(s, occ);
        all |= a;
        int mobility = bitCount(a & ~own);
        opening += w.opening * mobility;
        endgame += w.endgame * mobility;
        tallyKingAttack(info, c ^ 1, a, w.attack);
        extra(s);
    }
    return all;
}
}  // namespace

void evaluatePieces(const Position& pos, EvalInfo& info, int c) {
    int o = c ^ 1;
    Bitboard all = pos.occupied[2];
    Bitboard safe = OUTPOST_ZONE[c] & ~info.pawnSpan[o];
    int opening = 0, endgame = 0;
    // Enemy seventh-rank targets: pawns there, or the king shut in on its back rank.
    bool seventhTargets =
        (pos.pieces(o, PAWN) & SEVENTH_RANK[c]) || (bit(pos.kingSquare[o]) & EIGHTH_RANK[c]);

    // Minor pieces on safe squares in the enemy half are outposts, worth a share of a knight's
    // placement there.
    info.byKnights[c] = kindActivity<KNIGHT>(pos, info, c, all, opening, endgame, [&](int s) {
        if (safe & bit(s))
            opening += outpostBonus(pos, info, c, s, placementValues[c][KNIGHT][s].opening / 2);
    });

    // A bishop sees through its own queen.
    Bitboard bishopOcc = all & ~pos.pieces(c, QUEEN);
    info.byBishops[c] = kindActivity<BISHOP>(pos, info, c, bishopOcc, opening, endgame, [&](int s) {
        if (safe & bit(s))
            opening += outpostBonus(pos, info, c, s, placementValues[c][KNIGHT][s].opening / 3);
    });

    // Rooks see through their own rooks and queens.
    Bitboard rookOcc = all & ~pos.pieces(c, ROOK) & ~pos.pieces(c, QUEEN);
    bool enemyKingSafety = info.flags & (FLAG_WHITE_KING_SAFETY << o);
    int enemyKingFile = fileOf(pos.kingSquare[o]);
    info.byRooks[c] = kindActivity<ROOK>(pos, info, c, rookOcc, opening, endgame, [&](int s) {
        if (!(pos.pieces(c, PAWN) & fileMask[s])) {
            if (pos.pieces(o, PAWN) & fileMask[s]) {
                opening += 10;
                endgame += 10;
            } else {
                opening += 30;
                endgame += 20;
            }
            if (enemyKingSafety) {
                int d = fileOf(s) - enemyKingFile;
                if (d == 0)
                    opening += 30;
                else if (d == 1 || d == -1)
                    opening += 10;
            }
        }
        if ((SEVENTH_RANK[c] & bit(s)) && seventhTargets) {
            opening += 20;
            endgame += 40;
        }
    });

    info.byQueens[c] = kindActivity<QUEEN>(pos, info, c, all, opening, endgame, [&](int s) {
        if ((SEVENTH_RANK[c] & bit(s)) && seventhTargets) {
            opening += 10;
            endgame += 20;
        }
    });

    info.opening[c] += opening;
    info.endgame[c] += endgame;
}
