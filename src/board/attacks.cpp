// Check detection and static exchange evaluation.
#include "board/attacks.h"

#include <algorithm>

// Judges a move before it is made: givesCheck tells whether it attacks the enemy king, and see
// nets the captures on its target square. Neither changes the position. The caller passes in
// `candidates` the mover's pieces that screen the enemy king, as discoveredCandidates finds them.
// see gathers the attackers of the target from both sides and plays them out cheapest first, while
// sliderBehind adds the pieces uncovered on the way. It then folds the gains back to the first
// capture.
bool givesCheck(const Position& pos, Move m, Bitboard candidates) {
    const int us = pos.side, them = us ^ 1;
    const int f = moveFrom(m), t = moveTo(m), e = pos.kingSquare[them];
    const Bitboard occ = pos.occupied[2];
    const bool discovers = (candidates & bit(f)) != 0;

    switch (movePc(m)) {
    case PAWN: {
        if (pawnAttacks[e][them] & bit(t)) return true;
        if (discovers && lineStep[f][e] != lineStep[t][e]) return true;
        // f must be empty here: a pawn promoting on e8 checks a king on e5 through e7, the square
        // it just left.
        Bitboard o = occ ^ bit(f) ^ bit(t);
        switch (moveProm(m)) {
        case KNIGHT: return (knightAttacks[e] & bit(t)) != 0;
        case BISHOP: return (bishopAttacks(e, o) & bit(t)) != 0;
        case ROOK: return (rookAttacks(e, o) & bit(t)) != 0;
        case QUEEN: return (queenAttacks(e, o) & bit(t)) != 0;
        default: break;
        }
        if (isEnPassant(m)) {
            // Two pawns leave the board at once, so a line can open that `candidates`, which holds
            // single screens, does not show. The sliders are looked up afresh.
            o = occ ^ bit(f) ^ bit(t) ^ bit(makeSquare(fileOf(t), rankOf(f)));
            const Bitboard mine = pos.occupied[us];
            return (rookAttacks(e, o) & (pos.rooks | pos.queens) & mine) ||
                   (bishopAttacks(e, o) & (pos.bishops | pos.queens) & mine);
        }
        return false;
    }
    // A slider on t checks when it reaches the king (a king on its line sees it as well).
    case KNIGHT: return discovers || (knightAttacks[e] & bit(t));
    case BISHOP: return discovers || sliderReaches(e, occ, 0, bit(t));
    case ROOK: return discovers || sliderReaches(e, occ, bit(t), 0);
    // A queen that screened an own slider from the king would already be giving check along that
    // line, so `discovers` is not asked.
    case QUEEN: return sliderReaches(e, occ, bit(t), bit(t));
    case KING: {
        if (!isCastle(m)) return discovers && lineStep[f][e] != lineStep[t][e];
        // The board after castling: the rook's lines and any line king or rook opened.
        const bool kingSide = t > f;
        const int kingTo = castleKingTo(us, kingSide), rookTo = castleRookTo(us, kingSide);
        const int rookFrom = pos.castleRook[2 * us + !kingSide];
        // The start squares are cleared before the end squares are set, since Chess960 castling
        // can swap the two: king f1 and rook g1 end on g1 and f1.
        const Bitboard o = (occ & ~(bit(f) | bit(rookFrom))) | bit(kingTo) | bit(rookTo);
        const Bitboard mine = pos.occupied[us];
        const Bitboard straight =
            (((pos.rooks & mine) & ~bit(rookFrom)) | bit(rookTo)) | (pos.queens & mine);
        return (rookAttacks(e, o) & straight) ||
               (bishopAttacks(e, o) & (pos.bishops | pos.queens) & mine);
    }
    default: return false;
    }
}

namespace {
// The first piece beyond `through` on the line from `target`, if it is a slider moving along
// that line; empty otherwise. Used to bring x-ray attackers into an exchange.
Bitboard sliderBehind(const Position& pos, int target, int through) {
    const int step = lineStep[target][through];
    if (!step) return 0;
    const Bitboard beyond = rays[rayOfStep(step)][through] & pos.occupied[2];
    if (!beyond) return 0;
    const int s = step > 0 ? lsb(beyond) : 63 - std::countl_zero(beyond);
    const bool straight = step == 1 || step == -1 || step == 8 || step == -8;
    const Bitboard sliders = straight ? pos.rooks | pos.queens : pos.bishops | pos.queens;
    return sliders & bit(s);
}
}  // namespace

// gain[n] is what the side making capture n would net if the exchange ended there. A rook taking a
// pawn guarded by a pawn has gain[0] = 100 and gain[1] = 500 - 100 = 400, and the fold returns
// -400.
int see(const Position& pos, Move m) {
    const int f = moveFrom(m), t = moveTo(m), k = movePc(m), c = moveCapt(m);
    const int us = pos.side;
    const Bitboard occ = pos.occupied[2];

    Bitboard attackers = (pawnAttacks[t][BLACK] & pos.pawns & pos.occupied[WHITE]) |
                         (pawnAttacks[t][WHITE] & pos.pawns & pos.occupied[BLACK]) |
                         (knightAttacks[t] & pos.knights) | (kingAttacks[t] & pos.kings);
    attackers |= slidersReaching(t, occ, pos.rooks | pos.queens, pos.bishops | pos.queens);
    if (!(k == PAWN && c == 0)) attackers &= ~bit(f);

    int gain[34];
    gain[0] = pieceValue[c];
    int onTarget = pieceValue[k];
    if (k == PAWN && (SEVENTH_RANK[us] & bit(f))) {
        gain[0] += pieceValue[QUEEN] - pieceValue[PAWN];
        onTarget = pieceValue[moveProm(m) ? moveProm(m) : QUEEN];
    }
    if (k != KING) attackers |= sliderBehind(pos, t, f);
    if (isEnPassant(m)) {
        const int captured = makeSquare(fileOf(t), rankOf(f));
        attackers |= sliderBehind(pos, t, captured) & (pos.rooks | pos.queens);
    }

    int last = 0;
    int side = us ^ 1;
    for (int n = 1; n < 33; ++n) {
        // Every attacker is of some kind, so the scan stops at the side's least valuable one.
        const Bitboard mine = attackers & pos.occupied[side];
        if (!mine) break;
        int kind = PAWN;
        while (kind < KING && !(mine & pos.kindSet(kind))) ++kind;
        const int from = lsb(mine & pos.kindSet(kind));
        gain[n] = onTarget - gain[n - 1];
        last = n;
        // A king has just been taken, so the capture it made was illegal. The 10000 in this gain
        // makes the fold turn that capture down.
        if (onTarget == pieceValue[KING]) break;
        if (kind == PAWN && (SEVENTH_RANK[side] & bit(from))) {
            gain[n] += pieceValue[QUEEN] - pieceValue[PAWN];
            onTarget = pieceValue[QUEEN];
        } else {
            onTarget = pieceValue[kind];
        }
        if (kind != KING) attackers |= sliderBehind(pos, t, from);
        attackers &= ~bit(from);
        if (!attackers) break;
        side ^= 1;
    }
    // Working backwards, either side may stop instead of recapturing, so gain[i] becomes the
    // smaller of itself and -gain[i + 1]. The last capture has no reply and keeps its value.
    for (int i = last - 1; i >= 0; --i) gain[i] = -std::max(-gain[i], gain[i + 1]);
    return gain[0];
}
