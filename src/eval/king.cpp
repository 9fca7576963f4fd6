// King safety: pawn cover, and the danger of the attack built up against the king.
#include <algorithm>
#include <cstdint>

#include "board/tables.h"
#include "eval/evalinfo.h"

template <typename Trace>
void evaluateKingSafety(const Position& pos, EvalInfo& info, int k, int aggression, Trace& trace) {
    int a = k ^ 1;
    int king = pos.kingSquare[k];
    Bitboard near = info.kingNear[k];
    int32_t tally = info.kingAttackTally[k];
    const PawnEntry& e = *info.pawnEntry;

    // Step 1. Pawn cover, averaged with the best zone the king can still castle into.
    int z = kingZoneOfFile[king];
    auto cover = [&](int zone) { return e.shelter[k][zone] + e.storm[k][zone]; };
    int cur = cover(z), best = cur;
    unsigned queenSide = k == WHITE ? WHITE_OOO : BLACK_OOO;
    unsigned kingSide = k == WHITE ? WHITE_OO : BLACK_OO;
    if (pos.castle & queenSide) best = std::min(best, cover(0));
    if (pos.castle & kingSide) best = std::min(best, cover(2));
    Score coverScore;
    addWeight(coverScore, trace, k, W_KING_COVER, (cur + best) / 2);
    info.opening[k] += coverScore.opening;
    info.endgame[k] += coverScore.endgame;

    // Step 2. No real attack without two attackers and a hit next to the king.
    int attackers = tallyAttackers(tally);
    int nearHits = tallyHits(tally);
    if (attackers < kingDanger::MIN_ATTACKERS || nearHits == 0) return;

    // Step 3. Danger from the king's place, its shelter and the attack tally.
    Bitboard defended = info.byPawns[k] | info.byKnights[k] | info.byBishops[k] | info.byRooks[k] |
                        info.byQueens[k];
    int weights = tallyWeights(tally);
    int danger = kingExposure[k][king] + e.shelter[k][z] + nearHits + attackers * weights / 2 +
                 bitCount(near & info.byAll[a] & ~defended);

    // Step 4. Queen contact next to the king, supported and not defended.
    Bitboard queenNear = near & info.byQueens[a];
    if (queenNear) {
        Bitboard support = info.byPawns[a] | info.byKnights[a] | info.byBishops[a] |
                           info.byRooks[a] | info.byKing[a];
        int contacts = bitCount(queenNear & support & ~defended);
        int perContact =
            pos.side == a ? kingDanger::QUEEN_CONTACT_TO_MOVE : kingDanger::QUEEN_CONTACT;
        danger += perContact * contacts;
    }

    // Step 5. Safe checking squares.
    Bitboard all = pos.occupied[2];
    Bitboard safe = ~info.byAll[k] & ~pos.occupied[a];
    Bitboard r = safe & rookAttacks(king, all);
    danger += kingDanger::QUEEN_CHECK * bitCount(r & info.byQueens[a]) +
              kingDanger::PIECE_CHECK * bitCount(r & info.byRooks[a]);
    Bitboard b = safe & bishopAttacks(king, all);
    danger += kingDanger::QUEEN_CHECK * bitCount(b & info.byQueens[a]) +
              kingDanger::PIECE_CHECK * bitCount(b & info.byBishops[a]);
    danger += kingDanger::PIECE_CHECK * bitCount(safe & knightAttacks[king] & info.byKnights[a]);

    // Step 6. Attacker's pieces that would uncover a slider on the king by moving away.
    Bitboard discovered = 0;
    Bitboard straight = (pos.rooks | pos.queens) & pos.occupied[a];
    Bitboard diagonal = (pos.bishops | pos.queens) & pos.occupied[a];
    for (Bitboard x = (rankXray(king, all) | fileXray(king, all)) & straight; x;)
        discovered |= between[king][popLsb(x)] & pos.occupied[a];
    for (Bitboard x = (diagonalXray(king, all) | antiDiagonalXray(king, all)) & diagonal; x;)
        discovered |= between[king][popLsb(x)] & pos.occupied[a];
    danger += kingDanger::DISCOVERED * bitCount(discovered & ~pos.pawns);

    // Step 7. The penalty grows with the square of the danger. 64-bit product: the aggression
    // level is a user value.
    int32_t penalty = int32_t(int64_t(aggression) * danger * danger / kingDanger::DIVISOR);
    info.opening[k] -= penalty;
    traceNonlinear(trace, PART_KING_DANGER, k, Score{-penalty, 0});
}

template void evaluateKingSafety(const Position&, EvalInfo&, int, int, NoTrace&);
template void evaluateKingSafety(const Position&, EvalInfo&, int, int, EvalTrace&);
