// Evaluation terms: pawn structure, piece activity, king safety and passed pawns.
#include <gtest/gtest.h>

#include <cstring>

#include "board/tables.h"
#include "eval/eval.h"
#include "eval/evalinfo.h"
#include "eval/pawntable.h"
#include "support.h"

namespace {

NoTrace untraced;

struct Term {
    int opening[2];
    int endgame[2];
};

// What one term added per colour, evaluated from a cleared pawn table.
Term termOf(const char* fen, EvalTerm term) {
    EngineState& e = testEngine();
    Position& pos = setPosition(fen);
    pawnTableClear(e.pawns);
    EvalTrace t{};
    evaluateTraced(pos, e.pawns, EvalParams{}, t);
    return {{t.opening[term][WHITE], t.opening[term][BLACK]},
            {t.endgame[term][WHITE], t.endgame[term][BLACK]}};
}

// The driver's state before the piece terms: king sets and pawn sets of both colours.
EvalInfo infoBeforePieces(const Position& pos, int flags) {
    EvalInfo info;
    memset(&info, 0, sizeof(info));
    for (int c = 0; c < 2; ++c) {
        info.kingNear[c] = kingAttacks[pos.kingSquare[c]];
        info.byKing[c] = info.kingNear[c];
        info.kingZone[c] = info.kingNear[c] | shiftForward(c, info.kingNear[c], 8);
    }
    info.flags = flags;
    pawnAttackInfo(pos, info, WHITE);
    pawnAttackInfo(pos, info, BLACK);
    return info;
}

Bitboard squares(std::initializer_list<int> list) {
    Bitboard b = 0;
    for (int s : list) b |= bit(s);
    return b;
}

TEST(PawnStructure, Examples) {
    struct Case {
        const char* what;
        const char* fen;
        int whiteOpening, whiteEndgame, blackOpening, blackEndgame;
        Bitboard passed;
    } cases[] = {
        {"doubled and isolated on the a-file", "4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", -48, -30, 0, 0,
         squares({A3})},
        {"backward and open; black isolated", "4k3/8/8/5p2/3P4/4P3/8/4K3 w - - 0 1", -30, -10, -28,
         -10, squares({D4})},
        {"candidate b5, passed c4", "4k3/p7/8/1P6/2P5/8/8/4K3 w - - 0 1", 33, 16, -28, -10,
         squares({C4})},
        // Black: d7 and f7 isolated, f7 open as well.
        {"two sentries outnumber one supporter", "4k3/3p1p2/8/4P3/3P4/8/8/4K3 w - - 0 1", 0, 0, -40,
         -20, 0},
        {"lone passers far apart", "4k3/7p/8/8/P7/8/8/4K3 w - - 0 1", -28, -10, -28, -10,
         squares({A4, H7})},
        {"black candidate mirrors white's", "4k3/8/8/2p5/1p6/8/P7/4K3 w - - 0 1", -28, -10, 33, 16,
         squares({C5})},
        {"tripled pawns count two doubled", "4k3/8/8/8/4P3/4P3/4P3/4K3 w - - 0 1", -16 - 36 - 16,
         -20 - 30, 0, 0, squares({E4})},
        {"start position", "startpos", 0, 0, 0, 0, 0},
    };
    EngineState& e = testEngine();
    for (const Case& c : cases) {
        Term t = termOf(c.fen, TERM_PAWNS);
        EXPECT_EQ(t.opening[WHITE], c.whiteOpening) << c.what;
        EXPECT_EQ(t.endgame[WHITE], c.whiteEndgame) << c.what;
        EXPECT_EQ(t.opening[BLACK], c.blackOpening) << c.what;
        EXPECT_EQ(t.endgame[BLACK], c.blackEndgame) << c.what;
        const PawnEntry& entry = e.pawns.entries[uint32_t(e.pos.pawnHash) & e.pawns.mask];
        EXPECT_EQ(entry.passed, c.passed) << c.what;
        EXPECT_EQ(entry.lock, uint32_t(e.pos.pawnHash >> 32)) << c.what;
        EXPECT_EQ(entry.openingDiff, c.whiteOpening - c.blackOpening) << c.what;
        EXPECT_EQ(entry.endgameDiff, c.whiteEndgame - c.blackEndgame) << c.what;
        for (int z = 0; z < 3; ++z)
            for (int side = 0; side < 2; ++side) {
                EXPECT_EQ(entry.shelter[side][z], 1) << c.what;
                EXPECT_EQ(entry.storm[side][z], 0) << c.what;
            }
    }
}

TEST(PawnStructure, PawnsAttackingTheKingCountAsNearHits) {
    Position& pos = setPosition("4k3/8/8/8/8/8/3p1p2/4K3 w - - 0 1");
    EvalInfo info = infoBeforePieces(pos, 0);
    // d2 and f2 attack c1, e1 and e1, g1: e1 is the king's own square, not near.
    EXPECT_EQ(info.kingAttackTally[WHITE], 0);
    // The attacked squares count once however many pawns hit them: d2 and e2.
    Position& pos2 = setPosition("4k3/8/8/8/8/2pp1p2/8/4K3 w - - 0 1");
    EvalInfo info2 = infoBeforePieces(pos2, 0);
    EXPECT_EQ(info2.kingAttackTally[WHITE], 2);
    EXPECT_EQ(info2.byPawns[BLACK], squares({B2, C2, D2, E2, G2}));
    EXPECT_EQ(info2.pawnSpan[BLACK], fillForward(BLACK, squares({B2, C2, D2, E2, G2})));
}

TEST(PieceActivity, WhiteTotals) {
    struct Case {
        const char* what;
        const char* fen;
        int opening, endgame;
    } cases[] = {
        // Knight e5: eight moves, outpost 44 / 2 tripled.
        {"knight outpost, pawn-defended, nothing to challenge it",
         "4k3/8/8/4N3/3P4/8/8/K7 w - - 0 1", 8 + 66, 32},
        {"a dark-squared bishop can challenge it", "4k3/2b5/8/4N3/3P4/8/8/K7 w - - 0 1", 8 + 44,
         32},
        {"a light-squared bishop cannot", "4k3/1b6/8/4N3/3P4/8/8/K7 w - - 0 1", 8 + 66, 32},
        {"any knight can", "n3k3/8/8/4N3/3P4/8/8/K7 w - - 0 1", 8 + 44, 32},
        {"no defending pawn", "4k3/8/8/4N3/8/8/8/K7 w - - 0 1", 8 + 22, 32},
        {"an enemy pawn can still attack e5", "4k3/5p2/8/4N3/3P4/8/8/K7 w - - 0 1", 8, 32},
        // Bishop e5 sees f6-h8, d6-b8, f4-h2 and its own d4 pawn: nine moves.
        {"bishop outpost uses the knight's square value", "4k3/8/8/4B3/3P4/8/8/K7 w - - 0 1",
         45 + 42, 36},
        // Rook a1: a2-a8 and b1-d1 (its own king stops it on e1).
        {"rook on an open file", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 30 + 30, 30 + 20},
        {"rook on a half-open file", "4k3/8/8/p7/8/8/8/R3K3 w - - 0 1", 21 + 10, 21 + 10},
        {"rook behind its own pawn", "4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", 9, 9},
        // Rook a7: a8, a6-a2 and b7 to h7 (or to the piece on g7).
        {"rook on the seventh against a king on the eighth", "6k1/R7/8/8/8/8/8/K7 w - - 0 1",
         39 + 30 + 20, 39 + 20 + 40},
        {"rook on the seventh, king off the eighth", "8/R5k1/8/8/8/8/8/K7 w - - 0 1", 36 + 30,
         36 + 20},
        {"rook on the seventh against a pawn there", "8/R5p1/8/6k1/8/8/8/K7 w - - 0 1",
         36 + 30 + 20, 36 + 20 + 40},
        // Queen d1 blocked by its own king on e1 and pawns: d2-d8, c2, b3, a4, e2-h5, a1-c1.
        {"queen mobility", "3k4/8/8/8/8/8/8/3QK3 w - - 0 1", 2 * 17, 17},
        {"queen on the seventh", "3k4/Q7/8/8/8/8/8/4K3 w - - 0 1", 2 * 21 + 10, 21 + 20},
    };
    for (const Case& c : cases) {
        Term t = termOf(c.fen, TERM_PIECES);
        EXPECT_EQ(t.opening[WHITE], c.opening) << c.what;
        EXPECT_EQ(t.endgame[WHITE], c.endgame) << c.what;
    }
}

TEST(PieceActivity, BlackMirrorsWhite) {
    Term w = termOf("4k3/8/8/4N3/3P4/8/8/K7 w - - 0 1", TERM_PIECES);
    Term b = termOf("k7/8/8/3p4/4n3/8/8/4K3 b - - 0 1", TERM_PIECES);
    EXPECT_EQ(b.opening[BLACK], w.opening[WHITE]);
    EXPECT_EQ(b.endgame[BLACK], w.endgame[WHITE]);
    Term w7 = termOf("6k1/R7/8/8/8/8/8/K7 w - - 0 1", TERM_PIECES);
    Term b7 = termOf("k7/8/8/8/8/8/r7/6K1 b - - 0 1", TERM_PIECES);
    EXPECT_EQ(b7.opening[BLACK], w7.opening[WHITE]);
    EXPECT_EQ(b7.endgame[BLACK], w7.endgame[WHITE]);
}

TEST(PieceActivity, RookOnTheKingFileOnlyWhenTheKingIsWatched) {
    struct Case {
        const char* fen;
        int bonus;  // extra opening score when the black king's safety is evaluated
    } cases[] = {
        {"4k3/8/8/8/8/8/8/K3R3 w - - 0 1", 30},
        {"3k4/8/8/8/8/8/8/K3R3 w - - 0 1", 10},
        {"5k2/8/8/8/8/8/8/K3R3 w - - 0 1", 10},
        {"6k1/8/8/8/8/8/8/K3R3 w - - 0 1", 0},
        // A white pawn on the file: no file bonus at all, so no king-file bonus either.
        {"4k3/8/8/8/8/4P3/8/K3R3 w - - 0 1", 0},
    };
    for (const Case& c : cases) {
        Position& pos = setPosition(c.fen);
        EvalInfo off = infoBeforePieces(pos, 0);
        EvalInfo on = infoBeforePieces(pos, FLAG_BLACK_KING_SAFETY);
        EvalInfo wrongKing = infoBeforePieces(pos, FLAG_WHITE_KING_SAFETY);
        evaluatePieces(pos, off, WHITE, untraced);
        evaluatePieces(pos, on, WHITE, untraced);
        evaluatePieces(pos, wrongKing, WHITE, untraced);
        EXPECT_EQ(on.opening[WHITE] - off.opening[WHITE], c.bonus) << c.fen;
        EXPECT_EQ(on.endgame[WHITE], off.endgame[WHITE]) << c.fen;
        EXPECT_EQ(wrongKing.opening[WHITE], off.opening[WHITE]) << c.fen;
    }
}

TEST(PieceActivity, KingAttackTally) {
    struct Case {
        const char* what;
        const char* fen;
        int tally;  // added to the black king's tally by white's pieces
    } cases[] = {
        {"queen with two near hits", "7k/8/8/6Q1/8/8/8/K7 w - - 0 1", 0x101400 + 2},
        {"queen missing the zone", "7k/8/8/8/8/Q7/8/K7 w - - 0 1", 0},
        {"knight reaching the widened zone only", "7k/8/8/8/6N1/8/8/K7 w - - 0 1", 0x100800},
        {"rook with a near hit", "7k/8/8/8/8/8/8/K5R1 w - - 0 1", 0x100C00 + 2},
        {"bishop with a near hit, knight in the widened zone", "7k/8/8/4B3/6N1/8/8/K7 w - - 0 1",
         0x100800 + 1 + 0x100800},
        {"knight far from the zone", "7k/8/8/8/8/6N1/8/K7 w - - 0 1", 0},
    };
    for (const Case& c : cases) {
        Position& pos = setPosition(c.fen);
        EvalInfo info = infoBeforePieces(pos, 0);
        int before = info.kingAttackTally[BLACK];
        evaluatePieces(pos, info, WHITE, untraced);
        EXPECT_EQ(info.kingAttackTally[BLACK] - before, c.tally) << c.what;
        EXPECT_EQ(info.kingAttackTally[WHITE], 0) << c.what;
    }
}

TEST(PieceActivity, AttackUnions) {
    // The bishop sees through its own queen, the rook through its own rook.
    Position& pos = setPosition("4k3/8/8/8/8/2Q5/1B6/R3K2R w - - 0 1");
    EvalInfo info = infoBeforePieces(pos, 0);
    evaluatePieces(pos, info, WHITE, untraced);
    EXPECT_TRUE(info.byBishops[WHITE] & bit(D4));
    EXPECT_TRUE(info.byBishops[WHITE] & bit(H8));
    EXPECT_TRUE(info.byRooks[WHITE] & bit(F1));  // h1 rook, through nothing
    EXPECT_TRUE(info.byQueens[WHITE] & bit(C8));
    EXPECT_FALSE(info.byQueens[WHITE] & bit(A1 + 0));  // the b2 bishop blocks a1
    EXPECT_EQ(info.byKnights[WHITE], 0u);
}

TEST(KingSafety, ExposureAndZones) {
    struct Case {
        int square;
        int white, black;
        int zone;
    } cases[] = {
        // Black's values are white's on the mirrored square: 12 - file value on rank 8.
        {B1, 0, 8, 0},  {G1, 0, 8, 2},  {A1, 1, 9, 0},  {H1, 1, 9, 2},  {C1, 2, 10, 0},
        {F1, 2, 10, 2}, {D1, 4, 12, 1}, {E1, 4, 12, 1}, {E2, 5, 11, 1}, {G3, 3, 6, 2},
        {G4, 4, 5, 2},  {E8, 12, 4, 1}, {G8, 8, 0, 2},  {B7, 7, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kingExposure[WHITE][c.square], c.white) << c.square;
        EXPECT_EQ(kingExposure[BLACK][c.square], c.black) << c.square;
        EXPECT_EQ(kingZoneOfFile[c.square], c.zone) << c.square;
    }
}

// King safety with a hand-made tally, on a board with the two kings only.
struct KingCase {
    const char* what;
    int tally;
    Bitboard attackedNear;  // squares next to the white king that black attacks
    int aggression;
    int penalty;
};

TEST(KingSafety, DangerIsSquaredAndScaled) {
    Position& pos = setPosition("7k/8/8/8/8/8/8/6K1 w - - 0 1");  // g1: exposure 0
    PawnEntry entry{};
    for (int z = 0; z < 3; ++z) entry.shelter[WHITE][z] = 1;
    const int two = 2 << 20;
    KingCase cases[] = {
        // D = 0 + 1 (shelter) + 1 (hit) + 2 * 4 / 2 + 4 (attacked squares) = 10.
        {"D 10 at the default level", two | 4 << 10 | 1, squares({F1, H1, F2, H2}), 4, 12 + 20},
        {"D 11", two | 4 << 10 | 2, squares({F1, H1, F2, H2}), 4, 12 + 24},
        {"level 20 is D squared", two | 4 << 10 | 1, squares({F1, H1, F2, H2}), 20, 12 + 100},
        {"level 0 leaves the cover", two | 4 << 10 | 1, squares({F1, H1, F2, H2}), 0, 12},
        {"two attackers, no near hit", two | 4 << 10, squares({F1, H1, F2, H2}), 4, 12},
        {"one attacker", 1 << 20 | 4 << 10 | 3, squares({F1, H1, F2, H2}), 4, 12},
    };
    for (const KingCase& c : cases) {
        EvalInfo info;
        memset(&info, 0, sizeof(info));
        info.kingNear[WHITE] = kingAttacks[G1];
        info.kingAttackTally[WHITE] = c.tally;
        info.byAll[BLACK] = c.attackedNear;
        info.byAll[WHITE] = kingAttacks[G1];
        info.pawnEntry = &entry;
        evaluateKingSafety(pos, info, WHITE, c.aggression, untraced);
        EXPECT_EQ(info.opening[WHITE], -c.penalty) << c.what;
        EXPECT_EQ(info.endgame[WHITE], 0) << c.what;
        EXPECT_EQ(info.opening[BLACK], 0) << c.what;
    }
}

TEST(KingSafety, CoverTakesTheBestCastlingZone) {
    PawnEntry entry{};
    // Zone 0 (a-c) poor, zone 1 (d-f) middling, zone 2 (f-h) good.
    int8_t cover[3] = {9, 5, 1};
    for (int z = 0; z < 3; ++z) {
        entry.shelter[WHITE][z] = cover[z];
        entry.storm[WHITE][z] = 1;
    }
    struct Case {
        const char* fen;
        int penalty;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", 12 * 6},  // d-f zone alone
        {"4k3/8/8/8/8/8/8/R3K2R w K - 0 1", 12 * 4},  // (6 + 2) / 2
        {"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", 12 * 6},  // queen side is worse
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", 12 * 4},
        {"4k3/8/8/8/8/8/8/1K6 w - - 0 1", 12 * 10},      // a-c zone
        {"4k3/8/8/8/8/8/8/6K1 w - - 0 1", 12 * 2},       // f-h zone, rights lost
        {"r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", 12 * 6},  // black's rights do not count
    };
    for (const auto& c : cases) {
        Position& pos = setPosition(c.fen);
        EvalInfo info;
        memset(&info, 0, sizeof(info));
        info.pawnEntry = &entry;
        evaluateKingSafety(pos, info, WHITE, 4, untraced);
        EXPECT_EQ(info.opening[WHITE], -c.penalty) << c.fen;
    }
}

// Danger of a real position minus its base, term by term.
int dangerPenalty(const char* fen, int aggression) {
    EngineState& e = testEngine();
    Position& pos = setPosition(fen);
    pawnTableClear(e.pawns);
    EvalParams options{};
    options.kingAttackWeight = aggression;
    EvalTrace t{};
    evaluateTraced(pos, e.pawns, options, t);
    return t.opening[TERM_KING_SAFETY][WHITE];
}

// The white king's danger D, read back from the level-20 penalty 12 * cover + D * D.
int whiteDanger(const char* fen) {
    int penalty = -dangerPenalty(fen, 20) - 12;
    int d = 0;
    while ((d + 1) * (d + 1) <= penalty) ++d;
    EXPECT_EQ(d * d, penalty) << fen;
    return d;
}

TEST(KingSafety, DiscoveredAttackersCountOnlyForTheAttacker) {
    // A knight on e4 stands between the white king on e1 and a black rook on e8 (or the rook
    // waits on g8, off the file). Queen h4, bishop b4 and a black knight keep the attack live.
    struct Case {
        const char* onFile;
        const char* offFile;
        int extra;
    } cases[] = {
        // The d3 pawn guards e4, so the rook's reach to e4 is no safe check.
        {"4r2k/6p1/8/8/1b2n2q/3P4/8/4K3 w - - 0 1", "6rk/6p1/8/8/1b2n2q/3P4/8/4K3 w - - 0 1", 3},
        {"4r2k/6p1/8/8/1b2N2q/3P4/8/4K3 w - - 0 1", "6rk/6p1/8/8/1b2N2q/3P4/8/4K3 w - - 0 1", 0},
    };
    for (const auto& c : cases) {
        int on = whiteDanger(c.onFile), off = whiteDanger(c.offFile);
        EXPECT_GT(off, 0) << c.offFile;
        EXPECT_EQ(on - off, c.extra) << c.onFile;
    }
}

TEST(PassedPawns, Examples) {
    struct Case {
        const char* what;
        const char* fen;
        int opening, endgame;  // white's passed-pawn term
    } cases[] = {
        {"e6 with kings e4 and e8, black rook", "r3k3/8/4P3/8/4K3/8/8/8 w - - 0 1", 92, 40},
        {"a2 that cannot be caught: b = 0", "7k/8/8/8/8/8/P7/4K3 w - - 0 1", 20, 10},
        // H = 40 * 7 - 20 * 6 + 800 = 960: 36 + 10 + 577.
        {"a6 that cannot be caught", "7k/8/P7/8/8/8/8/4K3 w - - 0 1", 92, 36 + 10 + 577},
        // H = 40 * 2 - 20 * 6 + 70 + 10 = 40.
        {"a6 that can be caught", "8/2k5/P7/8/8/8/8/4K3 b - - 0 1", 92, 36 + 10 + 24},
        // Relative rank 7, b = 128, out of reach: H = 40 * 6 - 20 * 7 + 800 = 900.
        {"seventh rank", "8/1P6/8/8/8/8/k7/7K w - - 0 1", 140, 60 + 10 + 900},
    };
    for (const Case& c : cases) {
        Term t = termOf(c.fen, TERM_PASSED_PAWNS);
        EXPECT_EQ(t.opening[WHITE], c.opening) << c.what;
        EXPECT_EQ(t.endgame[WHITE], c.endgame) << c.what;
        EXPECT_EQ(t.opening[BLACK], 0) << c.what;
    }
}

// FEN set-up accepts pawns on their last rank; they have no square in front of them.
TEST(PassedPawns, PawnsOnTheirLastRank) {
    Term w = termOf("P3k3/8/8/8/8/8/8/4K3 w - - 0 1", TERM_PASSED_PAWNS);
    EXPECT_EQ(w.opening[WHITE], 20);
    EXPECT_EQ(w.endgame[WHITE], 10);
    Term b = termOf("4k3/8/8/8/8/8/8/p3K3 w - - 0 1", TERM_PASSED_PAWNS);
    EXPECT_EQ(b.opening[BLACK], 20);
    EXPECT_EQ(b.endgame[BLACK], 10);
}

TEST(PassedPawns, PathAndSupport) {
    // The same passer on d5 (b = 34) with different company; endgame gain = 15 + 10 + 34 H / 128.
    // Black's king is not in the square of d5 and the white king is far: no 800.
    struct Case {
        const char* what;
        const char* fen;
        int h;
    } cases[] = {
        // Kings: 40 * dist(a8, d6) - 20 * dist(h1, d6) = 120 - 100 = 20.
        {"free path, no one attacks it", "k7/8/8/3P4/8/8/8/7K w - - 0 1", 20 + 70 + 10},
        {"own rook behind covers the path", "k7/8/8/3P4/8/8/8/3R3K w - - 0 1", 20 + 70 + 10},
        {"own rook in front, d8 itself uncovered", "k2R4/8/8/3P4/8/8/8/7K w - - 0 1", 20 + 70},
        {"enemy rook attacks the path", "k6r/8/8/3P4/8/8/8/7K w - - 0 1", 20 + 40 + 10},
        {"enemy rook on the path", "k2r4/8/8/3P4/8/8/8/7K w - - 0 1", 20 + 10},
        // c4 is blocked by c5, so it is no passer of its own.
        {"defended by a pawn", "k7/8/8/2pP4/2P5/8/8/7K w - - 0 1", 20 + 70 + 10 + 10},
        // e5 is held back by f7; it covers d6.
        {"stop square covered by a pawn", "k7/5p2/8/3PP3/8/8/8/7K w - - 0 1", 20 + 70 + 10 + 15},
    };
    for (const Case& c : cases) {
        Term t = termOf(c.fen, TERM_PASSED_PAWNS);
        EXPECT_EQ(t.endgame[WHITE], 15 + 10 + 34 * c.h / 128) << c.what;
    }
}

TEST(PassedPawns, SquareRule) {
    struct Case {
        const char* fen;
        int pawn, colour;
        bool unstoppable;
    } cases[] = {
        {"7k/8/8/8/8/8/P7/4K3 w - - 0 1", A2, WHITE, true},
        {"7k/8/8/8/8/8/P7/4K3 b - - 0 1", A2, WHITE, true},
        {"6k1/8/8/8/8/8/P7/4K3 b - - 0 1", A2, WHITE, false},
        {"8/2k5/P7/8/8/8/8/4K3 b - - 0 1", A6, WHITE, false},
        {"8/2k5/P7/8/8/8/8/4K3 w - - 0 1", A6, WHITE, false},  // two moves, two away
        {"8/3k4/P7/8/8/8/8/4K3 w - - 0 1", A6, WHITE, true},
        {"1K6/8/P7/8/8/8/8/7k w - - 0 1", A6, WHITE, true},
        {"8/K7/P7/8/8/8/8/7k w - - 0 1", A6, WHITE, false},  // own king in the way
        {"K7/8/P7/8/8/8/8/7k w - - 0 1", A6, WHITE, false},
        {"4k3/7p/8/8/8/8/8/K7 b - - 0 1", H7, BLACK, true},
        {"4k3/7p/8/8/8/8/8/1K6 w - - 0 1", H7, BLACK, false},
    };
    for (const auto& c : cases) {
        Position& pos = setPosition(c.fen);
        EXPECT_EQ(cannotBeCaught(pos, c.pawn, c.colour), c.unstoppable) << c.fen;
    }
}

TEST(PassedPawns, KingEscort) {
    struct Case {
        const char* fen;
        int pawn, colour;
        bool escorts;
    } cases[] = {
        {"3K4/8/4P3/8/8/8/8/k7 w - - 0 1", E6, WHITE, false},  // not next to the pawn
        {"8/3K4/4P3/8/8/8/8/k7 w - - 0 1", E6, WHITE, true},
        {"8/4K3/4P3/8/8/8/8/k7 w - - 0 1", E6, WHITE, true},
        {"8/K7/P7/8/8/8/8/7k w - - 0 1", A6, WHITE, false},  // in front on the rook file
        {"8/1K6/P7/8/8/8/8/7k w - - 0 1", A6, WHITE, true},
        {"8/6K1/4P3/8/8/8/8/k7 w - - 0 1", E6, WHITE, false},
        {"8/8/8/4P3/3K4/8/8/k7 w - - 0 1", E5, WHITE, false},  // too far from the eighth
        {"K7/8/8/8/8/3p4/2k5/8 b - - 0 1", D3, BLACK, true},
    };
    for (const auto& c : cases) {
        Position& pos = setPosition(c.fen);
        EXPECT_EQ(kingEscorts(pos, c.pawn, c.colour), c.escorts) << c.fen;
    }
}

}  // namespace
