// Pawn attacks (every evaluation) and pawn structure (pawn hash misses only).
#include "board/tables.h"
#include "eval/evalinfo.h"

namespace {
constexpr Bitboard NOT_FILE_A = ~FILE_A;
constexpr Bitboard NOT_FILE_H = ~FILE_H;
constexpr RankWeights CANDIDATE_RANK = rankWeights(W_CANDIDATE_RANK_4, 3);
static_assert(W_CANDIDATE_RANK_6 == W_CANDIDATE_RANK_4 + 2);

// The squares directly left and right of p on its rank.
inline Bitboard beside(int p) {
    Bitboard b = bit(p);
    // A one-bit shift carries an h-file pawn onto the a-file of the next rank and an a-file pawn
    // the other way, so the masks drop those wrapped bits.
    return ((b << 1) & NOT_FILE_A) | ((b >> 1) & NOT_FILE_H);
}

// 12-bit pattern of x on the three files of zone z, c's second to fifth rank.
int coverPattern(Bitboard x, int c, int z) {
    // Zones 1 and 2 both include the f-file.
    constexpr int zoneFirstFile[3] = {0, 3, 5};
    int pattern = 0;
    for (int i = 0; i < 4; ++i) {
        int rank = c == WHITE ? 1 + i : 6 - i;
        int row = int((x >> (8 * rank + zoneFirstFile[z])) & 7);
        // White pawns on a2, b2 and c3 in zone 0 give rows 3 and 4, so the pattern is 3 + (4 << 3)
        // = 35.
        pattern |= row << (3 * i);
    }
    return pattern;
}
}  // namespace

// Run this for both colours before evaluatePawnStructure, which reads both sides' pawnSet and
// pawnSpan.
void pawnAttackInfo(const Position& pos, EvalInfo& info, int c) {
    Bitboard own = pos.pieces(c, PAWN);
    info.pawnSet[c] = own;
    info.byPawns[c] = pawnAttackSet(c, own);
    // A square hit by two pawns counts once, because the attacks are already merged into one set.
    info.kingAttackTally[c ^ 1] += tallyNearHits(bitCount(info.byPawns[c] & info.kingNear[c ^ 1]));
    info.pawnSpan[c] = fillForward(c, info.byPawns[c]);
}

template <typename Trace>
Score evaluatePawnStructure([[maybe_unused]] const Position& pos, EvalInfo& info, int c,
                            Trace& trace) {
    int o = c ^ 1;
    Bitboard own = info.pawnSet[c], their = info.pawnSet[o];

    // For c, o's forward is backward, so this marks the squares with a pawn of either colour
    // further ahead on their file.
    Bitboard blockedBehind = fillForward(o, shiftForward(o, own | their, 8));
    Bitboard open = own & ~blockedBehind;
    // Only the rear pawns count: two on a file give one, three give two.
    Bitboard doubled = own & frontSpan(o, own);
    Bitboard isolated = own & ~fillForward(o, info.pawnSpan[c]);
    Bitboard stop = shiftForward(c, own, 8);
    // The stop square is held or can come under enemy pawn attack, and no own pawn can ever guard
    // it.
    Bitboard weak = stop & (info.pawnSpan[o] | their) & ~info.pawnSpan[c];
    Bitboard backward = shiftForward(o, weak, 8) & ~isolated;
    Bitboard passed = open & ~info.pawnSpan[o];

    Score s;
    addWeight(s, trace, c, W_DOUBLED_PAWN, bitCount(doubled));
    addWeight(s, trace, c, W_BACKWARD_PAWN, bitCount(backward));
    addWeight(s, trace, c, W_BACKWARD_OPEN_PAWN, bitCount(backward & open));
    addWeight(s, trace, c, W_ISOLATED_PAWN, bitCount(isolated));
    addWeight(s, trace, c, W_ISOLATED_OPEN_PAWN, bitCount(isolated & open));

    // Candidates: unblocked, not yet passed, with enough support to force a passer.
    for (Bitboard b = open & info.pawnSpan[o]; b;) {
        int p = popLsb(b);
        // White c4 and b3 against b6: one sentry, one supporter, so c4 passes this test.
        int sentries = bitCount(fillForward(c, pawnAttacks[p][c]) & their);
        int supporters = bitCount(fillForward(o, beside(p)) & own);
        if (supporters < sentries) continue;
        if (bitCount(own & pawnAttacks[p][o]) < bitCount(pawnAttacks[p][c] & their)) continue;
        addWeight(s, trace, c, W_CANDIDATE_PAWN);
        addRankWeight(s, trace, c, CANDIDATE_RANK, c == WHITE ? rankOf(p) : 7 - rankOf(p));
    }

    info.opening[c] += s.opening;
    info.endgame[c] += s.endgame;

    PawnEntry& e = *info.pawnEntry;
    // Both colours share this field, so it must be zero before the first colour is evaluated.
    e.passed |= passed;
    for (int z = 0; z < 3; ++z) {
        e.shelter[c][z] = int8_t(shelterTable[coverPattern(own, c, z)]);
        e.storm[c][z] = int8_t(stormTable[coverPattern(their, c, z)]);
    }
    return s;
}

template Score evaluatePawnStructure(const Position&, EvalInfo&, int, NoTrace&);
template Score evaluatePawnStructure(const Position&, EvalInfo&, int, EvalTrace&);
