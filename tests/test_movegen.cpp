// Move generators, the legal list, attack queries, static exchange and move text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/movetext.h"
#include "board/position.h"
#include "board/tables.h"
#include "movegen/movegen.h"
#include "support.h"

namespace {

// Keeps the generation order, so tests that compare this text check the order of moves as well as
// the set.
std::string listText(const MoveList& list) {
    std::string text;
    for (int i = 0; i < list.count; ++i) {
        if (i) text += ' ';
        text += moveToString(list.moves[i].move);
    }
    return text;
}

// For comparisons where order does not matter. Duplicates are kept, so a move generated twice
// still makes two lists differ.
std::vector<Move> sorted(const MoveList& list) {
    std::vector<Move> v;
    for (int i = 0; i < list.count; ++i) v.push_back(list.moves[i].move);
    std::sort(v.begin(), v.end());
    return v;
}

// Looks in the legal list, so a move that is well formed but illegal gives MOVE_NONE, as does
// unreadable text.
Move findMove(const Position& pos, const char* text) {
    MoveList list;
    genLegal(pos, list);
    return moveFromString(list, text);
}

// Used where a test needs the state that make() leaves behind, such as the en passant square. The
// undo records are dropped, so the moves cannot be taken back. A failed assertion leaves this
// helper only, and the calling test goes on.
void playMoves(Position& pos, std::initializer_list<const char*> moves) {
    for (const char* text : moves) {
        Move m = findMove(pos, text);
        ASSERT_NE(m, MOVE_NONE) << text;
        UndoInfo undo;
        make(pos, undo, m);
    }
}

// The target set the tests pass to genCaptures: all men of the side not to move except its king,
// which can never be taken.
Bitboard enemyTargets(const Position& pos) { return pos.occupied[pos.side ^ 1] & ~pos.kings; }

// setPosition works on the engine's one shared position, so a reference from an earlier call shows
// the new position after the next call.
TEST(Generators, StartPosition) {
    Position& pos = setPosition("startpos");
    MoveList list;
    genCaptures(pos, list, enemyTargets(pos));
    EXPECT_EQ(list.count, 0);
    genQuiets(pos, list);
    // Knights come before pawns, single steps before double steps, and each group runs from the
    // lowest origin square up.
    EXPECT_EQ(listText(list),
              "b1a3 b1c3 g1f3 g1h3 a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 "
              "a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4");
    // The list still holds the quiet moves from the call above; that it ends with the same 20 and
    // not 40 shows that genLegal starts the list afresh.
    genLegal(pos, list);
    EXPECT_EQ(listText(list),
              "b1a3 b1c3 g1f3 g1h3 a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 "
              "a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4");
}

struct ListCase {
    const char* what;
    const char* fen;
    const char* expected;
};

// Promotions belong to this generator even when they take nothing: b7b8 is listed in its four
// forms before the captures on a8. The en passant capture comes out although its target square is
// empty.
TEST(Generators, CapturesInOrder) {
    const ListCase cases[] = {
        {"promotions queen, knight, rook, bishop; steps before captures",
         "r6k/1P6/8/8/8/8/8/4K3 w - -", "b7b8q b7b8n b7b8r b7b8b b7a8q b7a8n b7a8r b7a8b"},
        {"blocked promotion still captures", "rn5k/1P6/8/8/8/8/8/4K3 w - -",
         "b7a8q b7a8n b7a8r b7a8b"},
        {"pawns, en passant, then pieces by kind", "4k3/8/8/1pP1p3/3B4/8/8/R3Kr2 w - b6",
         "c5b6 d4e5 e1f1"},
        {"black pieces lowest square first", "4k2K/8/8/8/8/1n3n2/3P4/8 b - -", "b3d2 f3d2"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        Position& pos = setPosition(c.fen);
        MoveList list;
        genCaptures(pos, list, enemyTargets(pos));
        EXPECT_EQ(listText(list), c.expected);
    }
}

// The king's start, path and target must be free of attack, but the rook's path need only be
// empty. So an attack on b1 leaves e1c1 possible, while a knight on b1 prevents it.
TEST(Generators, Castling) {
    const ListCase cases[] = {
        {"both sides free", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1 e1c1"},
        {"f1 attacked", "r3k2r/8/8/8/8/8/5r2/R3K2R w KQ -", "e1c1"},
        {"b1 attacked but c1, d1, e1 safe", "r3k2r/8/8/8/8/8/1r6/R3K2R w KQ -", "e1g1 e1c1"},
        {"b1 occupied", "r3k2r/8/8/8/8/8/8/RN2K2R w KQ -", "e1g1"},
        {"in check", "r3k2r/8/8/8/8/8/4r3/R3K2R w KQ -", ""},
        {"right lost", "r3k2r/8/8/8/8/8/8/R3K2R w Q -", "e1c1"},
        {"black", "r3k2r/8/8/8/8/8/8/R3K2R b kq -", "e8g8 e8c8"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        Position& pos = setPosition(c.fen);
        MoveList list;
        genQuiets(pos, list);
        std::string castles;
        for (int i = 0; i < list.count; ++i)
            if (isCastle(list.moves[i].move)) {
                if (!castles.empty()) castles += ' ';
                castles += moveToString(list.moves[i].move);
            }
        EXPECT_EQ(castles, c.expected);
        // Castling has to head the quiet list, so its first entry must be a castling move whenever
        // one exists.
        if (!castles.empty()) {
            EXPECT_TRUE(isCastle(list.moves[0].move));
        }
    }
}

// Chess960: the king goes to g1 or c1 and the rook to f1 or d1 from wherever they stand; the
// move is written as the king taking its rook.
TEST(Generators, Chess960Castling) {
    // Attacks must be judged with the castling rook gone from its square. In rRK5 the king on c1
    // stays where it is, but its rook goes from b1 to d1 and opens the rank to the black rook on
    // a1, so nothing may be listed.
    const ListCase cases[] = {
        {"the king stays on g1; the long rook passes it", "1r4kr/8/8/8/8/8/8/1R4KR w HBhb -",
         "g1h1 g1b1"},
        {"king and rook swap; the king passes the rook's square",
         "2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2RKR3 w ECec -", "d1e1 d1c1"},
        {"the rook stands on the king's destination",
         "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb -", "e1g1 e1b1"},
        {"a knight blocks only the rook's path", "4k3/8/8/8/8/8/8/RN1K3R w HA -", "d1h1"},
        {"the castling rook may be attacked", "4k3/7b/8/8/8/8/8/1R2K1R1 w GB -", "e1g1 e1b1"},
        {"the king's destination attacked through its own rook", "4k3/8/8/8/8/8/6r1/1R2K1R1 w GB -",
         "e1b1"},
        {"the rook shields the king's square from a1", "4k3/8/8/8/8/8/8/rRK5 w B -", ""},
        {"the rook shields it from h1", "4k3/8/8/8/8/8/8/5KRr w G -", ""},
        {"black", "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 b GBgb -", "e8g8 e8b8"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument turns on Chess960, and the letters in the castling field then name
        // the files of the rooks, as H and B for h1 and b1.
        Position& pos = setPosition(c.fen, true);
        MoveList list;
        genQuiets(pos, list);
        std::string castles;
        for (int i = 0; i < list.count; ++i)
            if (isCastle(list.moves[i].move)) {
                if (!castles.empty()) castles += ' ';
                castles += moveToString(list.moves[i].move);
            }
        EXPECT_EQ(castles, c.expected);
        // The legal list reads them back from their text; the king's destination is no castling.
        MoveList legal;
        genLegal(pos, legal);
        for (int i = 0; i < list.count; ++i) {
            const Move m = list.moves[i].move;
            if (isCastle(m)) {
                EXPECT_EQ(moveFromString(legal, moveToString(m).c_str()), m);
            }
        }
    }
    // King and rooks on their usual squares, but in Chess960 mode: the way a move is written
    // follows the mode and not the placement, so e1h1 is castling and e1g1 matches nothing.
    Position& pos = setPosition("r3k2r/8/8/8/8/8/8/R3K2R w HAha -", true);
    MoveList legal;
    genLegal(pos, legal);
    EXPECT_NE(moveFromString(legal, "e1h1"), MOVE_NONE);
    EXPECT_EQ(moveFromString(legal, "e1g1"), MOVE_NONE);
}

// Out of check the legal list is the captures, then the quiet moves, in generation order with
// the illegal ones left out: the root's move order depends on it.
TEST(Generators, LegalListIsThePseudoLegalOrderFiltered) {
    // In the en passant case two pawns stand between the king on a5 and the rook on h5, so neither
    // is pinned alone. The capture e5d6 removes both and opens the rank, which isLegal has to find
    // without help from the pinned set.
    const struct {
        const char* what;
        const char* fen;
    } cases[] = {
        {"start", "startpos"},
        {"many pieces, castling both ways",
         "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
        {"promotions and promoting captures", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"},
        {"pawn pinned on its file steps along it", "4r1k1/8/8/8/8/8/4P3/4K3 w - - 0 1"},
        {"diagonally pinned pawn below a free pawn of its file",
         "6k1/8/8/b7/8/3P4/3P4/4K3 w - - 0 1"},
        {"pinned rook takes its pinner", "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1"},
        {"en passant uncovering the king on the rank", "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1"},
        {"pinned pawn on the seventh neither promotes nor takes",
         "8/8/8/8/3B4/8/1p6/k1N1K3 b - - 0 1"},
        {"king beside attacked squares", "8/8/8/3k4/1n6/8/4K3/8 w - - 0 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Position& pos = setPosition(c.fen);
        // The order promised here holds only out of check; in check genLegal gives the evasions,
        // which begin with the king's moves.
        ASSERT_FALSE(inCheck(pos));
        const Bitboard pinned = pinnedPieces(pos, pos.side);
        MoveList captures, quiets, legal;
        genCaptures(pos, captures, enemyTargets(pos));
        genQuiets(pos, quiets);
        std::string expected;
        // Rebuilds the list the slow way, captures before quiet moves and each filtered by
        // isLegal, and compares it as text so that a change of order fails.
        for (const MoveList* l : {&captures, &quiets})
            for (int i = 0; i < l->count; ++i)
                if (isLegal(pos, l->moves[i].move, pinned)) {
                    if (!expected.empty()) expected += ' ';
                    expected += moveToString(l->moves[i].move);
                }
        genLegal(pos, legal);
        EXPECT_EQ(listText(legal), expected);
    }
}

// Evasions come out already legal and in a fixed order: king moves, then captures of the checker,
// then blocks. With the king on e4 checked from a4, f4 must be left out although the king itself
// shields it now, so attacks are judged with the king lifted off the board.
TEST(Generators, Evasions) {
    const ListCase cases[] = {
        {"double check: king moves only", "4k3/8/8/8/8/5n2/R7/r3K3 w - -", "e1e2 e1f2"},
        {"no step back along the checking rank", "4k3/8/8/8/r3K3/8/8/8 w - -",
         "e4d3 e4e3 e4f3 e4d5 e4e5 e4f5"},
        {"king, capture, blocks; the pinned knight stays", "4r1k1/8/8/8/1b6/P7/4N3/1N2K3 w - -",
         "e1d1 e1f1 e1f2 a3b4 b1d2 b1c3"},
        {"promotions capture the checker", "1r2k3/P7/8/8/8/8/8/1K6 w - -",
         "b1a1 b1c1 b1a2 b1c2 a7b8q a7b8n a7b8r a7b8b"},
        {"promotions capture and block", "r5K1/1P6/8/8/8/8/8/4k3 w - -",
         "g8f7 g8g7 g8h7 b7a8q b7a8n b7a8r b7a8b b7b8q b7b8n b7b8r b7b8b"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        Position& pos = setPosition(c.fen);
        ASSERT_TRUE(inCheck(pos));
        MoveList list;
        genEvasions(pos, list);
        EXPECT_EQ(listText(list), c.expected);
        // In check the legal list must be the evasion list itself, move for move.
        MoveList legal;
        genLegal(pos, legal);
        EXPECT_EQ(listText(legal), c.expected);
    }
}

// The pawn that lands on d5 checks the king on e4. Taking it by e5d6 ends on a square that neither
// holds the checker nor blocks a line, so this evasion needs a rule of its own.
TEST(Generators, EnPassantEvasionOfTheCheckingPawn) {
    Position& pos = setPosition("4k3/3p4/8/4P3/4K3/8/8/8 b - - 0 1");
    playMoves(pos, {"d7d5"});
    ASSERT_EQ(pos.epSquare, D6);
    MoveList list;
    genEvasions(pos, list);
    EXPECT_EQ(listText(list), "e4d3 e4e3 e4f3 e4d4 e4f4 e4d5 e4f5 e5d6");
}

// Covers direct checks, checks uncovered by a man leaving a line, and castling whose rook checks.
// The king on e2 uncovers its rook by stepping aside, but e2e3 stays on the file and is missing.
// The c6 knight may go to all eight squares because each opens the bishop's diagonal.
TEST(Generators, QuietChecks) {
    const ListCase cases[] = {
        {"pawns beside the king's file", "4k3/8/3P1P2/8/8/8/8/4K3 w - -", "d6d7 f6f7"},
        {"pawn two files over", "8/8/8/8/k7/8/1P6/4K3 w - -", "b2b3"},
        {"discovering knight goes anywhere", "4k3/8/2N5/8/B7/8/8/4K3 w - -",
         "c6b4 c6d4 c6a5 c6e5 c6a7 c6e7 c6b8 c6d8"},
        {"king off the line it shields", "4k3/8/8/8/8/8/4K3/4R3 w - -",
         "e2d1 e2f1 e2d2 e2f2 e2d3 e2f3"},
        {"rook moves, then castling whose rook checks", "5k2/8/8/8/8/8/8/4K2R w K -",
         "h1f1 h1h8 e1g1"},
        {"queen direct checks", "7k/8/8/8/8/8/Q7/4K3 w - -", "a2a1 a2b2 a2h2 a2a8 a2g8"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        Position& pos = setPosition(c.fen);
        MoveList list;
        genQuietChecks(pos, list);
        EXPECT_EQ(listText(list), c.expected);
    }
}

// In the third case c2c4 and e2e4 would check the king on d5, so just the single steps remain. The
// f3 pawn shields that king from the bishop on h1 and gets no push. In the second, a7 could only
// promote, g2 has a pawn ahead and e2 can be met from the d-file.
TEST(Generators, PasserPushes) {
    const ListCase cases[] = {
        {"free pawns", "7k/8/8/8/8/8/P3P3/4K3 w - -", "a2a3 e2e3 a2a4 e2e4"},
        {"pawn ahead, enemy pawn's reach, last rank", "7k/P7/6p1/3p4/8/1p6/4P1P1/4K3 w - -", ""},
        {"checking step and shielding pawn left out", "8/8/8/3k4/8/5P2/2P1P3/4K2B w - -",
         "c2c3 e2e3"},
        {"black", "4k3/3p4/8/8/8/8/8/4K3 b - -", "d7d6 d7d5"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        Position& pos = setPosition(c.fen);
        MoveList list;
        genPasserPushes(pos, list);
        EXPECT_EQ(listText(list), c.expected);
    }
}

TEST(LegalList, PinsEnPassantMateAndStalemate) {
    struct Case {
        const char* what;
        const char* fen;
        const char* move;
        bool present;
    };
    const Case cases[] = {
        {"pinned rook along the file", "4r1k1/8/8/8/8/8/4R3/4K3 w - -", "e2e5", true},
        {"pinned rook takes the pinner", "4r1k1/8/8/8/8/8/4R3/4K3 w - -", "e2e8", true},
        {"pinned rook leaves the file", "4r1k1/8/8/8/8/8/4R3/4K3 w - -", "e2d2", false},
        {"pinned bishop along the diagonal", "6k1/8/8/8/8/2b5/3B4/4K3 w - -", "d2c3", true},
        {"pinned knight", "6k1/8/8/8/1b6/8/3N4/4K3 w - -", "d2b3", false},
        {"king into an attack", "6k1/8/8/8/8/8/r7/4K3 w - -", "e1e2", false},
        {"king beside", "6k1/8/8/8/8/8/r7/4K3 w - -", "e1f1", true},
        {"en passant exposing the rank", "8/8/8/KPp4r/8/8/8/4k3 w - c6", "b5c6", false},
        {"en passant allowed", "8/8/8/1Pp4r/8/K7/8/4k3 w - c6", "b5c6", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Position& pos = setPosition(c.fen);
        // Presence in the list is compared with the expected flag, so one table serves both moves
        // that must be there and moves that must not.
        EXPECT_EQ(findMove(pos, c.move) != MOVE_NONE, c.present);
    }

    // The same rank pin as in the table, but reached by playing c7c5. The en passant square is set
    // even though the capture would open the rank from h5 to a5, so the legal list has to reject
    // b5c6 itself.
    Position& pos = setPosition("4k3/2p5/8/KP5r/8/8/8/8 b - - 0 1");
    playMoves(pos, {"c7c5"});
    EXPECT_EQ(pos.epSquare, C6);
    EXPECT_EQ(findMove(pos, "b5c6"), MOVE_NONE);

    // Mate and stalemate both leave the list empty, so only inCheck tells them apart.
    MoveList list;
    genLegal(setPosition("R5k1/5ppp/8/8/8/8/8/6K1 b - -"), list);
    EXPECT_EQ(list.count, 0);
    EXPECT_TRUE(inCheck(testEngine().pos));
    genLegal(setPosition("7k/5Q2/6K1/8/8/8/8/8 b - -"), list);
    EXPECT_EQ(list.count, 0);
    EXPECT_FALSE(inCheck(testEngine().pos));
}

// The rook on e2 shields the king from e8 and the knight on d2 shields it from b4, so both are
// pinned and e1 is not attacked. An empty set of squares counts as not attacked.
TEST(AttackQueries, IsAttackedAndPins) {
    Position& pos = setPosition("4r1k1/8/8/8/1b6/8/3NR3/4K3 w - -");
    EXPECT_FALSE(isAttacked(pos, BLACK, 0));
    EXPECT_TRUE(isAttacked(pos, BLACK, bit(A3)));
    EXPECT_FALSE(isAttacked(pos, BLACK, bit(E1) | bit(A1)));  // both shielded
    EXPECT_EQ(pinnedPieces(pos, WHITE), bit(D2) | bit(E2));
    EXPECT_EQ(pinnedPieces(pos, BLACK), Bitboard(0));
    // Enemy pieces between an own slider and the enemy king are no candidates.
    EXPECT_EQ(discoveredCandidates(setPosition("4R1K1/8/8/8/1B6/8/3nr3/4k3 w - -"), WHITE),
              Bitboard(0));
    // Both own men that stand alone between an own slider and the enemy king are candidates, even
    // the e2 pawn, whose steps keep the file shut; whether a particular move opens the line is for
    // givesCheck to decide.
    EXPECT_EQ(discoveredCandidates(setPosition("4k3/8/2N5/8/B7/8/4P3/4R1K1 w - -"), WHITE),
              bit(C6) | bit(E2));
}

// Covers moves where looking at the moved man alone would give the wrong answer: the castled rook,
// the piece promoted to, and the line opened from a5 to h5 when en passant takes two pawns off the
// rank. A knight on b8 checks d7, while a queen there does not.
TEST(AttackQueries, GivesCheck) {
    struct Case {
        const char* what;
        const char* fen;
        const char* move;
        bool check;
    };
    const Case cases[] = {
        {"castling rook checks", "5k2/8/8/8/8/8/8/4K2R w K -", "e1g1", true},
        {"castling rook on another file", "4k3/8/8/8/8/8/8/4K2R w K -", "e1g1", false},
        {"queen-side castling rook checks", "3k4/8/8/8/8/8/8/R3K3 w Q -", "e1c1", true},
        {"knight uncovers a bishop", "4k3/8/2N5/8/B7/8/8/4K3 w - -", "c6d4", true},
        {"knight promotion", "8/1P1k4/8/8/8/8/8/4K3 w - -", "b7b8n", true},
        {"queen promotion misses", "8/1P1k4/8/8/8/8/8/4K3 w - -", "b7b8q", false},
        {"en passant opens the rank", "8/8/8/R2pP2k/8/8/8/4K3 w - d6", "e5d6", true},
        {"pawn steps along the shielded line", "4k3/8/8/8/8/8/4P3/4R1K1 w - -", "e2e3", false},
        {"king steps off the line", "4k3/8/8/8/8/8/4K3/4R3 w - -", "e2d3", true},
        {"king stays on the line", "4k3/8/8/8/8/8/4K3/4R3 w - -", "e2e3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Position& pos = setPosition(c.fen);
        Move m = findMove(pos, c.move);
        ASSERT_NE(m, MOVE_NONE);
        // The candidates must belong to the side to move and be computed before the move is made.
        EXPECT_EQ(givesCheck(pos, m, discoveredCandidates(pos, pos.side)), c.check);
    }
}

// The values follow from pawn 100, knight and bishop 325, rook 500, queen 975 and king 10000. A
// pawn that takes a knight and is retaken gives 325 - 100 = 225; a promotion gives 975 - 100 =
// 875, and if the new queen is lost, 875 - 975 = -100. Either side may stop when going on would
// cost it.
TEST(AttackQueries, StaticExchange) {
    struct Case {
        const char* what;
        const char* fen;
        const char* move;
        int value;
    };
    const Case cases[] = {
        {"pawn takes defended knight", "4k3/8/3p4/4n3/3P4/8/8/4K3 w - -", "d4e5", 225},
        {"queen takes pawn defended by pawn", "4k3/8/3p4/4p3/8/8/8/4Q1K1 w - -", "e1e5", -875},
        {"rook trade with x-ray support", "3qk3/8/8/3r4/8/8/3R4/3RK3 w - -", "d2d5", 500},
        {"rook trade without support", "3qk3/8/8/3r4/8/8/3R4/4K3 w - -", "d2d5", 0},
        {"quiet knight move onto a pawn's square", "4k3/8/3p4/8/8/5N2/8/4K3 w - -", "f3e5", -325},
        {"quiet move to a safe square", "4k3/8/8/8/8/5N2/8/4K3 w - -", "f3e5", 0},
        {"promotion", "4k3/P7/8/8/8/8/8/4K3 w - -", "a7a8q", 875},
        {"defended promotion", "r3k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8q", -100},
        {"undefended capture", "4k3/8/8/3r4/8/8/3R4/4K3 w - -", "d2d5", 500},
        {"bishop behind a pawn capture", "4k3/8/5p2/4n3/3P4/2B5/8/4K3 w - -", "d4e5", 325},
        {"king may not take a defended piece", "4k3/8/8/8/8/4p3/3n4/4K3 w - -", "e1d2", -9675},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Position& pos = setPosition(c.fen);
        MoveList list;
        genCaptures(pos, list, enemyTargets(pos));
        MoveList quiets;
        // Moves come from the two pseudo-legal generators and not from the legal list, because one
        // case asks about a king taking a defended knight: 325 - 10000 = -9675.
        genQuiets(pos, quiets);
        Move m = moveFromString(list, c.move);
        // MOVE_NONE is zero, so a move missing from the captures is looked up among the quiet
        // moves.
        if (!m) m = moveFromString(quiets, c.move);
        ASSERT_NE(m, MOVE_NONE);
        EXPECT_EQ(see(pos, m), c.value);
    }
}

TEST(MoveText, ToAndFromText) {
    // The text carries squares and a promotion letter but not the captured piece, so b2a1b reads
    // the same whatever stood on a1.
    EXPECT_EQ(moveToString(makeCastle(E1, G1)), "e1g1");
    EXPECT_EQ(moveToString(makePromotion(E7, E8, 0, KNIGHT)), "e7e8n");
    EXPECT_EQ(moveToString(makePromotion(B2, A1, ROOK, BISHOP)), "b2a1b");
    EXPECT_EQ(moveToString(MOVE_NONE), "0000");

    Position& pos = setPosition("k7/4P3/8/8/8/8/8/4K3 w - -");
    MoveList list;
    genLegal(pos, list);
    struct Case {
        const char* text;
        Move expected;
    };
    // A promotion without a letter, or with an unknown one, becomes a queen, and the letter may be
    // in either case. Squares are stricter: capitals, files past h and ranks outside 1 to 8 match
    // nothing. A fifth letter on a move that does not promote is ignored.
    const Case cases[] = {
        {"e7e8", makePromotion(E7, E8, 0, QUEEN)},
        {"e7e8q", makePromotion(E7, E8, 0, QUEEN)},
        {"e7e8Q", makePromotion(E7, E8, 0, QUEEN)},
        {"e7e8N", makePromotion(E7, E8, 0, KNIGHT)},
        {"e7e8b", makePromotion(E7, E8, 0, BISHOP)},
        {"e7e8r", makePromotion(E7, E8, 0, ROOK)},
        {"e7e8x", makePromotion(E7, E8, 0, QUEEN)},
        {"e1d1", makeMove(E1, D1, KING, 0)},
        {"e1d1q", makeMove(E1, D1, KING, 0)},
        {"e1e3", MOVE_NONE},
        {"e1", MOVE_NONE},
        {"", MOVE_NONE},
        {"i1d1", MOVE_NONE},
        {"e0d1", MOVE_NONE},
        {"E1D1", MOVE_NONE},
        {"e1d9", MOVE_NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(moveFromString(list, c.text), c.expected) << c.text;

    // The text says nothing about a double step; the expected move includes it, so the parser must
    // return the entry of the list and not build a move from the squares.
    genLegal(setPosition("startpos"), list);
    EXPECT_EQ(moveFromString(list, "e2e4x"), makeDoubleStep(E2, E4));
}

TEST(MoveText, SearchMoves) {
    MoveList list;
    genLegal(setPosition("startpos"), list);
    struct Case {
        const char* text;
        const char* expected;
    };
    // A well-formed move that is not legal is skipped and reading goes on, as with e7e5 here. A
    // malformed token ends the reading, so d2d4 after "zz" is never reached.
    const Case cases[] = {
        {"e2e4 zz d2d4", "e2e4"},
        {"e2e4 e7e5 d2d4", "e2e4 d2d4"},
        {"  g1f3\td2d4  ", "g1f3 d2d4"},
        {"", ""},
        {"e2e4abcdefgh d2d4", "e2e4"},  // the rest of a long run is read as a malformed token
        {"e2e4 e2", "e2e4"},
    };
    for (const Case& c : cases) {
        // Room for 255 moves and the MOVE_NONE that ends them, which the loop below relies on to
        // stop.
        Move out[256];
        searchMovesRead(list, c.text, out);
        std::string text;
        for (int i = 0; out[i]; ++i) {
            if (i) text += ' ';
            text += moveToString(out[i]);
        }
        EXPECT_EQ(text, c.expected) << c.text;
    }

    // More moves than the room: the list is cut at 255 and stays terminated in place.
    std::string many;
    // The 300 entries alternate between just two moves, so filling the array also shows that
    // repeated moves are kept.
    for (int i = 0; i < 300; ++i) many += i % 2 ? " e2e4" : " d2d4";
    Move out[257];
    // One element more than the function may use, set to a marker: if the cut came one place late,
    // the marker would be overwritten.
    out[256] = 0xDEAD;
    searchMovesRead(list, many.c_str(), out);
    EXPECT_NE(out[254], MOVE_NONE);
    EXPECT_EQ(out[255], MOVE_NONE);
    EXPECT_EQ(out[256], 0xDEADu);
}

// Along random legal walks, every query against the plain answer from making the move.
TEST(CrossCheck, GeneratorsAndQueriesAgreeWithMakingTheMove) {
    // Ten starts, six games each and at most 120 plies a game. At each ply the generators and
    // queries are compared with slow answers made from make(), unmake() and plain attack tests,
    // and then a random legal move is played.
    const struct {
        const char* fen;
        bool chess960;
    } starts[] = {
        {"startpos", false},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", false},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", false},
        // Chess960 castling in all its shapes, with few pieces so that it comes up often.
        {"1r4kr/pp3ppp/8/8/8/8/PP3PPP/1R4KR w HBhb - 0 1", true},
        {"2rkr3/p3p2p/8/8/8/8/P3P2P/2RKR3 w ECec - 0 1", true},
        {"1r2k1r1/p2qq2p/8/8/8/8/P2QQ2P/1R2K1R1 w GBgb - 0 1", true},
        {"r1k3r1/pb4bp/8/8/8/8/PB4BP/R1K3R1 w GAga - 0 1", true},
    };
    // The fixed seed and the standard's exact definition of this generator make the walks repeat
    // from run to run, as long as the order of the legal list stays the same.
    std::mt19937 rng(99);
    int checksSeen = 0, quietChecksSeen = 0, passersSeen = 0, castlesSeen = 0;
    for (auto [fen, chess960] : starts) {
        for (int game = 0; game < 6; ++game) {
            Position& pos = setPosition(fen, chess960);
            for (int ply = 0; ply < 120; ++ply) {
                // Both sides are saved before any move is made, because the helpers below still
                // need the mover's side after make() has passed the turn.
                const int us = pos.side, them = us ^ 1;
                // Plays the move, asks whether the mover's own king is attacked, and takes it
                // back. The walk depends on unmake restoring the position exactly, since the same
                // position is used for all the moves of a ply.
                auto leavesKingSafe = [&](Move m) {
                    UndoInfo undo;
                    make(pos, undo, m);
                    bool safe = !isAttacked(pos, them, pos.kings & pos.occupied[us]);
                    unmake(pos, undo);
                    return safe;
                };
                // After make() the opponent is to move, so inCheck answers whether the move gave
                // check.
                auto checksAfter = [&](Move m) {
                    UndoInfo undo;
                    make(pos, undo, m);
                    bool check = inCheck(pos);
                    unmake(pos, undo);
                    return check;
                };

                MoveList captures, quiets, legal;
                genCaptures(pos, captures, enemyTargets(pos));
                genQuiets(pos, quiets);
                genLegal(pos, legal);
                MoveList expected;
                // The list is filled by hand and not by a generator, so its count has to be set to
                // zero first.
                expected.count = 0;
                for (const MoveList* l : {&captures, &quiets})
                    for (int i = 0; i < l->count; ++i)
                        if (leavesKingSafe(l->moves[i].move))
                            expected.moves[expected.count++].move = l->moves[i].move;
                // Compared without order, because in check the legal list comes in the order of
                // the evasions. The FEN in the message is enough to set up a failing position
                // again.
                ASSERT_EQ(sorted(legal), sorted(expected)) << positionToFen(pos);

                const bool check = inCheck(pos);
                const Bitboard pinned = pinnedPieces(pos, us);
                const Bitboard candidates = discoveredCandidates(pos, us);
                for (const MoveList* l : {&captures, &quiets})
                    for (int i = 0; i < l->count; ++i) {
                        Move m = l->moves[i].move;
                        const bool safe = leavesKingSafe(m);
                        // isLegal is given just the pinned men and is compared only out of check;
                        // in check, legality is covered by the list comparison above.
                        if (!check) {
                            ASSERT_EQ(isLegal(pos, m, pinned), safe)
                                << positionToFen(pos) << " " << moveToString(m);
                        }
                        // Kings never give check themselves, so only legal moves count.
                        if (safe) {
                            ASSERT_EQ(givesCheck(pos, m, candidates), checksAfter(m))
                                << positionToFen(pos) << " " << moveToString(m);
                        }
                    }

                if (!check) {
                    MoveList quietChecks, want;
                    genQuietChecks(pos, quietChecks);
                    // Like genQuiets, it leaves king safety to the caller: compare legal moves.
                    MoveList got;
                    got.count = want.count = 0;
                    for (int i = 0; i < quietChecks.count; ++i)
                        if (leavesKingSafe(quietChecks.moves[i].move))
                            got.moves[got.count++].move = quietChecks.moves[i].move;
                    // The expected list is drawn from all the quiet moves, so a check that
                    // genQuietChecks misses is noticed as well as one it wrongly adds.
                    for (int i = 0; i < quiets.count; ++i)
                        if (leavesKingSafe(quiets.moves[i].move) &&
                            checksAfter(quiets.moves[i].move))
                            want.moves[want.count++].move = quiets.moves[i].move;
                    ASSERT_EQ(sorted(got), sorted(want)) << positionToFen(pos);
                    quietChecksSeen += quietChecks.count;

                    // Passer pushes: pawn steps that no pawn blocks, no enemy pawn can ever
                    // attack, that give no check and uncover none.
                    MoveList pushes;
                    genPasserPushes(pos, pushes);
                    // `want` still holds the quiet checks and is used again for the pushes.
                    want.count = 0;
                    const Bitboard theirPawns = pos.pieces(them, PAWN);
                    for (int i = 0; i < quiets.count; ++i) {
                        Move m = quiets.moves[i].move;
                        if (movePc(m) != PAWN) continue;
                        const int to = moveTo(m);
                        // A pawn that shields an own slider's line is left alone even when
                        // its step keeps the line shut.
                        const Bitboard occ = pos.occupied[2] ^ bit(moveFrom(m));
                        const Bitboard mine = pos.occupied[us];
                        const int e = pos.kingSquare[them];
                        const bool shields =
                            (rookAttacks(e, occ) & (pos.rooks | pos.queens) & mine) ||
                            (bishopAttacks(e, occ) & (pos.bishops | pos.queens) & mine);
                        bool ok =
                            !shields && !checksAfter(m) && rankOf(to) != (us == WHITE ? 7 : 0);
                        // Walks from the square ahead of the target to the edge of the board, and
                        // a pawn of either colour on the way rules the push out. For a white pawn
                        // arriving on a3 that is a4 to a8.
                        for (int q = to + (us == WHITE ? 8 : -8); ok && q >= 0 && q < 64;
                             q += us == WHITE ? 8 : -8)
                            if (pos.pawns & bit(q)) ok = false;
                        // Each enemy pawn is slid down its file from where it stands, blockers
                        // ignored, and on each square its two capture squares are tested. A black
                        // pawn on d5 therefore rules out e4 and, from d4, e3 as well.
                        for (Bitboard b = theirPawns; ok && b;) {
                            for (int q = popLsb(b); ok && q >= 0 && q < 64;
                                 q += them == WHITE ? 8 : -8)
                                if (pawnAttacks[q][them] & bit(to)) ok = false;
                        }
                        if (ok) want.moves[want.count++].move = m;
                    }
                    ASSERT_EQ(sorted(pushes), sorted(want)) << positionToFen(pos);
                    passersSeen += pushes.count;
                } else {
                    ++checksSeen;
                }

                // Mate or stalemate ends the walk, and the random choice below would otherwise
                // divide by zero.
                if (legal.count == 0) break;
                // Counts castling moves that were available in the Chess960 walks, whether or not
                // they were played.
                for (int i = 0; i < legal.count; ++i)
                    castlesSeen += chess960 && isCastle(legal.moves[i].move);
                UndoInfo undo;
                // The undo record is dropped, so the walk goes forward only and the next ply
                // starts from the new position.
                make(pos, undo, legal.moves[rng() % legal.count].move);
            }
        }
    }
    // The walks must actually reach the cases they are meant to cover.
    EXPECT_GT(checksSeen, 20);
    EXPECT_GT(quietChecksSeen, 100);
    EXPECT_GT(passersSeen, 100);
    EXPECT_GT(castlesSeen, 50);
}

}  // namespace
