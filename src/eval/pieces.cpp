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
}  // namespace

void evaluatePieces(const Position& pos, EvalInfo& info, int c) {
    int o = c ^ 1;
    Bitboard own = pos.occupied[c];
    Bitboard all = pos.occupied[2];
    Bitboard safe = OUTPOST_ZONE[c] & ~info.pawnSpan[o];
    int opening = 0, endgame = 0;
    // Enemy seventh-rank targets: pawns there, or the king shut in on its back rank.
    bool seventhTargets =
        (pos.pieces(o, PAWN) & SEVENTH_RANK[c]) || (bit(pos.kingSquare[o]) & EIGHTH_RANK[c]);

    info.byKnights[c] = 0;
    for (Bitboard b = pos.pieces(c, KNIGHT); b;) {
        int s = popLsb(b);
        Bitboard a = knightAttacks[s];
        info.byKnights[c] |= a;
        int mobility = bitCount(a & ~own);
        opening += mobility;
        endgame += 4 * mobility;
        tallyKingAttack(info, o, a, KNIGHT_WEIGHT);
        if (safe & bit(s))
            opening += outpostBonus(pos, info, c, s, placementValues[c][KNIGHT][s].opening / 2);
    }

    // A bishop sees through its own queen.
    Bitboard bishopOcc = all & ~pos.pieces(c, QUEEN);
    info.byBishops[c] = 0;
    for (Bitboard b = pos.pieces(c, BISHOP); b;) {
        int s = popLsb(b);
        Bitboard a = bishopAttacks(s, bishopOcc);
        info.byBishops[c] |= a;
        int mobility = bitCount(a & ~own);
        opening += 5 * mobility;
        endgame += 4 * mobility;
        tallyKingAttack(info, o, a, BISHOP_WEIGHT);
        if (safe & bit(s))
            opening += outpostBonus(pos, info, c, s, placementValues[c][KNIGHT][s].opening / 3);
    }

    // Rooks see through their own rooks and queens.
    Bitboard rookOcc = all & ~pos.pieces(c, ROOK) & ~pos.pieces(c, QUEEN);
    bool enemyKingSafety = info.flags & (FLAG_WHITE_KING_SAFETY << o);
    int enemyKingFile = fileOf(pos.kingSquare[o]);
    info.byRooks[c] = 0;
    for (Bitboard b = pos.pieces(c, ROOK); b;) {
        int s = popLsb(b);
        Bitboard a = rookAttacks(s, rookOcc);
        info.byRooks[c] |= a;
        int mobility = bitCount(a & ~own);
        opening += 3 * mobility;
        endgame += 3 * mobility;
        tallyKingAttack(info, o, a, ROOK_WEIGHT);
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
    }

    info.byQueens[c] = 0;
    for (Bitboard b = pos.pieces(c, QUEEN); b;) {
        int s = popLsb(b);
        Bitboard a = queenAttacks(s, all);
        info.byQueens[c] |= a;
        int mobility = bitCount(a & ~own);
        opening += 2 * mobility;
        endgame += mobility;
        tallyKingAttack(info, o, a, QUEEN_WEIGHT);
        if ((SEVENTH_RANK[c] & bit(s)) && seventhTargets) {
            opening += 10;
            endgame += 20;
        }
    }

    info.opening[c] += opening;
    info.endgame[c] += endgame;
}
