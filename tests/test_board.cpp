// Board: start-up tables, keys, FEN in and out, display, make/unmake and the position command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/movetext.h"
#include "board/position.h"
#include "board/tables.h"
#include "board/validate.h"
#include "movegen/movegen.h"
#include "support.h"
#include "platform/output.h"

namespace {

// The bits are joined with OR, so the order of the list does not matter, a square given twice
// counts once, and an empty list gives the empty set 0.
Bitboard squares(std::initializer_list<int> list) {
    Bitboard b = 0;
    for (int s : list) b |= bit(s);
    return b;
}

// Plays coordinate moves from the current position; fails the test on an unknown move.
void play(Position& pos, const std::vector<const char*>& moves) {
    // The legal moves are generated again for each text because the move before it has changed the
    // position. With "e2e4" then "d7d5", the second text is looked up among black's moves.
    for (const char* text : moves) {
        MoveList list;
        genLegal(pos, list);
        Move m = moveFromString(list, text);
        // A fatal assertion leaves this function but not the test that called it, so after an
        // unknown move the caller goes on with the moves played so far.
        ASSERT_NE(m, MOVE_NONE) << text;
        // The undo record dies with the loop pass, so nothing played through this helper can be
        // taken back. A test that needs the earlier position has to copy it first.
        UndoInfo undo;
        make(pos, undo, m);
    }
}

// The whole record; keys above historyCount are scratch that nobody reads.
void expectSamePosition(const Position& a, const Position& b) {
    // Everything laid out in front of historyCount is compared as raw bytes, so a new field is
    // covered without a change here as long as it is declared before historyCount. Behind it, only
    // the key history is looked at.
    const size_t upToHistory =
        size_t(reinterpret_cast<const char*>(&a.historyCount) - reinterpret_cast<const char*>(&a));
    EXPECT_EQ(0, memcmp(&a, &b, upToHistory));
    EXPECT_EQ(a.historyCount, b.historyCount);
    // The slot at historyCount holds the key of the current position, hence the + 1: with a count
    // of 0 there is still one key to compare.
    EXPECT_EQ(0, memcmp(a.keyHistory, b.keyHistory, sizeof(uint64_t) * (a.historyCount + 1)));
}

TEST(Tables, AttackAndGeometryTables) {
    testEngine();
    struct Case {
        const char* what;
        Bitboard actual, expected;
    };
    // The lookups run while this array is being filled, so the set-up call has to stand above it.
    // The rows fix the edges of each set: between leaves out both ends and is empty for squares
    // off a common line, slider attacks include the first blocker but not the slider's own square,
    // a fill includes its start and a front span does not. The rank x-ray passes one blocker and
    // gives the last square reached: h1 behind c1, or e1 once e1 is occupied.
    const Case cases[] = {
        {"knight a1", knightAttacks[A1], squares({B3, C2})},
        {"king h8", kingAttacks[H8], squares({G8, G7, H7})},
        {"white pawn a2", pawnAttacks[A2][WHITE], squares({B3})},
        {"black pawn h7", pawnAttacks[H7][BLACK], squares({G6})},
        {"white pawn e8", pawnAttacks[E8][WHITE], 0},
        {"double push e4", pawnDoublePush[E4][WHITE], squares({E6})},
        {"double push e7", pawnDoublePush[E7][WHITE], 0},
        {"between a1 h8", between[A1][H8], squares({B2, C3, D4, E5, F6, G7})},
        {"between a1 b2", between[A1][B2], 0},
        {"between a1 b3", between[A1][B3], 0},
        {"between e4 e4", between[E4][E4], 0},
        {"ray +8 from e4", rays[3][E4], squares({E5, E6, E7, E8})},
        {"ray +1 from h4", rays[5][H4], 0},
        {"file e1 {e1,e2}", fileAttacks(E1, squares({E1, E2})), squares({E2})},
        {"rook a1", rookAttacks(A1, squares({A1, A4, C1})), squares({A2, A3, A4, B1, C1})},
        {"rank x-ray a1 {a1,c1}", rankXray(A1, squares({A1, C1})), squares({H1})},
        {"rank x-ray a1 {a1,c1,e1}", rankXray(A1, squares({A1, C1, E1})), squares({E1})},
        {"bishop d4", bishopAttacks(D4, squares({D4, F6, B2})),
         squares({C3, B2, E5, F6, C5, B6, A7, E3, F2, G1})},
        {"shift black", shiftForward(BLACK, squares({E4}), 8), squares({E3})},
        {"fill white", fillForward(WHITE, squares({E4})), squares({E4, E5, E6, E7, E8})},
        {"front span black", frontSpan(BLACK, squares({E4})), squares({E3, E2, E1})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
    EXPECT_EQ(lineindex::file(E1, squares({E1, E2})), 64);

    struct StepCase {
        int from, to, step;
    };
    // A step is signed from the first square to the second, and it is 0 for equal squares and for
    // pairs on no common line. H1 to A2 is there because the two are neighbours by number, 7 and
    // 8, yet lie on different ranks, so a test on the difference alone would wrongly give 1.
    const StepCase steps[] = {{A1, H8, 9}, {H8, A1, -9}, {H1, A8, 7}, {A1, B3, 0}, {E4, E4, 0},
                              {A4, H4, 1}, {H5, A5, -1}, {E1, E8, 8}, {H1, A2, 0}};
    for (const StepCase& s : steps)
        EXPECT_EQ(lineStep[s.from][s.to], s.step) << s.from << "-" << s.to;
}

// Every slider lookup against a plain walk over random occupancies.
TEST(Tables, SliderLookupsMatchWalks) {
    testEngine();
    // The seed is fixed, so a failing occupancy comes up again on the next run.
    std::mt19937_64 rng(7);
    // The reference for the lookups: from the start square it goes one step at a time in each of
    // four directions and collects the squares it enters, with no table involved.
    auto walk = [](int s, Bitboard occ, const int* dirs) {
        Bitboard b = 0;
        for (int i = 0; i < 4; ++i)
            for (int q = s;;) {
                int n = q + dirs[i];
                // The file test stops a walk from wrapping round the board edge. From h1, square
                // 7, a step of +1 gives 8, which is a2: the file jumps by 7, so the walk ends
                // there.
                if (n < 0 || n > 63 || std::abs(fileOf(n) - fileOf(q)) > 1) break;
                q = n;
                b |= bit(q);
                // The square is added before this test, so the first occupied square belongs to
                // the attack set, as something to capture or defend, and those behind it do not.
                if (occ & bit(q)) break;
            }
        return b;
    };
    const int rookDirs[4] = {1, -1, 8, -8}, bishopDirs[4] = {7, -7, 9, -9};
    // Every square's own table, with sparse and dense boards (edge squares occupied or not).
    for (int s = 0; s < 64; ++s)
        for (int i = 0; i < 64; ++i) {
            // Odd rounds join two random words with OR, which sets about 48 of the 64 bits; even
            // rounds use AND, which sets about 16. Each square thus meets 32 crowded and 32 thin
            // boards.
            Bitboard occ = i & 1 ? rng() | rng() : rng() & rng();
            ASSERT_EQ(rookAttacks(s, occ), walk(s, occ, rookDirs)) << s << " " << occ;
            ASSERT_EQ(bishopAttacks(s, occ), walk(s, occ, bishopDirs)) << s << " " << occ;
            // No walk is needed for the queen: both halves of the union have just been checked
            // against theirs.
            ASSERT_EQ(queenAttacks(s, occ), rookAttacks(s, occ) | bishopAttacks(s, occ));
        }
}

TEST(Tables, PlacementValues) {
    testEngine();
    struct Case {
        int colour, kind, square, opening, endgame;
    };
    // Black's values mirror white's by rank and keep their sign, each colour being scored from its
    // own side: a white knight on a8 and a black one on a1 both read -177 and -16, and the kings
    // on g1 and g8 both read 60 and -52.
    const Case cases[] = {
        {WHITE, KNIGHT, E4, 33, 4},     {WHITE, KNIGHT, A8, -177, -16},
        {BLACK, KNIGHT, A1, -177, -16}, {WHITE, BISHOP, A1, -26, -12},
        {WHITE, QUEEN, D1, -12, -6},    {WHITE, KING, G1, 60, -52},
        {WHITE, PAWN, E2, 6, -3},       {WHITE, ROOK, A1, -6, 0},
        {BLACK, KING, G8, 60, -52},
    };
    for (const Case& c : cases) {
        const PsqValue& v = psqTable[c.colour][c.kind][c.square];
        EXPECT_EQ(v.opening, c.opening) << c.colour << " " << c.kind << " " << c.square;
        EXPECT_EQ(v.endgame, c.endgame) << c.colour << " " << c.kind << " " << c.square;
    }
    // The start position's castling masks are the standard ones.
    const Position& start = setPosition("startpos");
    // A mask holds the rights that survive a move touching its square. The bits are 1, 2, 4 and 8
    // for K, Q, k and q, so a1 clears Q and leaves 15 - 2 = 13, e8 clears k and q and leaves 3,
    // and d4 clears nothing.
    EXPECT_EQ(start.castleMask[A1], 13);
    EXPECT_EQ(start.castleMask[E8], 3);
    EXPECT_EQ(start.castleMask[D4], 15);
}

TEST(Keys, BookKeysAlongAGame) {
    Position& pos = setPosition("startpos");
    // These are the keys of the Polyglot opening book format for the same positions. A changed
    // random table or a different rule for the en-passant square would break the lookup of
    // positions in such books.
    EXPECT_EQ(pos.hash, 0x463b96181691fc9cULL);
    play(pos, {"e2e4"});
    EXPECT_EQ(pos.hash, 0x823c9b50fd114196ULL);
    // The double step left e3 behind, but no black pawn can capture there, so no square is stored
    // and the key holds no en-passant part.
    EXPECT_EQ(pos.epSquare, -1);
    play(pos, {"d7d5", "e4e5", "f7f5"});
    EXPECT_EQ(pos.hash, 0x22a48b5a8e47ff78ULL);
    // Here the white pawn on e5 stands beside the one that has just reached f5, so f6 is kept and
    // enters the key.
    EXPECT_EQ(pos.epSquare, F6);
    EXPECT_EQ(pos.keyHistory[pos.historyCount], pos.hash);
    // One key is added per move and slot 0 belongs to the start, so after four moves the current
    // key sits in slot 4.
    EXPECT_EQ(pos.historyCount, 4);
}

TEST(Keys, PawnKeyIgnoresPiecesRightsAndSide) {
    Position& pos = setPosition("r3k2r/8/8/8/8/8/4P3/R3K2R w KQkq - 0 1");
    // The key is copied out as a value, because pos refers to the position that the moves below
    // change.
    const uint64_t pawnKey = pos.pawnHash;
    play(pos, {"e1g1", "a8b8", "g1g2", "e8d8"});  // castling, rights lost, king and rook moves
    EXPECT_EQ(pos.pawnHash, pawnKey);
    play(pos, {"e2e4"});
    EXPECT_NE(pos.pawnHash, pawnKey);
}

TEST(Fen, FieldsAreRead) {
    struct Case {
        const char* fen;
        int side;
        unsigned castle;
        int ep, fifty;
    };
    // The castling number adds 1 for K, 2 for Q, 4 for k and 8 for q: "Kq" is 1 + 8 = 9, and in
    // "KxQ-" the unknown letter is passed over, which leaves 1 + 2 = 3. Missing counters read as
    // 0. A senseless en-passant field such as "zz" does not stop the clock behind it from being
    // read, and a clock too large for an int comes out as 999999.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", WHITE, 15, -1, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W - - 0 1", WHITE, 0, -1, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b Kq -", BLACK, 9, -1, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR B KxQ- - 37 20", BLACK, 3, -1, 37},
        // Rights whose king or rook is not at home are dropped.
        {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", WHITE, 0, -1, 0},
        {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", WHITE, 9, -1, 0},
        // The en-passant square stays only when a pawn of the side to move attacks it.
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", BLACK, 0, E3, 0},
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", BLACK, 0, -1, 0},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", BLACK, 0, E3, 0},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - zz 12", BLACK, 0, -1, 12},
        // An en-passant square no double step could have left behind is dropped.
        {"4k3/8/8/8/3pP3/8/8/4K3 w - e3 0 1", WHITE, 0, -1, 0},
        {"4k3/8/8/8/3p4/4P3/8/4K3 b - e3 0 1", BLACK, 0, -1, 0},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 99999999999999999999", BLACK, 0, E3, 999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position& pos = setPosition(c.fen);
        EXPECT_EQ(pos.side, c.side);
        EXPECT_EQ(pos.castle, c.castle);
        EXPECT_EQ(pos.epSquare, c.ep);
        EXPECT_EQ(pos.fifty, c.fifty);
        EXPECT_EQ(pos.historyCount, 0);
        EXPECT_EQ(pos.ply, 0);
        EXPECT_EQ(pos.lastMove, MOVE_NONE);
        // The history starts with the position itself, so the key of the set-up position is
        // already there for later comparisons before any move is made.
        EXPECT_EQ(pos.keyHistory[0], pos.hash);
        EXPECT_TRUE(positionOk(pos));
    }
}

TEST(Fen, DroppedEnPassantSquareGivesTheSameKeyAsNone) {
    const uint64_t withEp = setPosition("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1").hash;
    const uint64_t without = setPosition("4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1").hash;
    // The two positions differ only in the en-passant square, so their keys must differ by exactly
    // the key of file e, which has index 4 counted from a = 0.
    EXPECT_EQ(withEp, without ^ epKey[4]);

    // No black pawn attacks e3 here, so the square is dropped while reading. Had it stayed in the
    // key, the same position reached with and without the field would look like two different
    // ones.
    const uint64_t dropped = setPosition("4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1").hash;
    EXPECT_EQ(positionToFen(testEngine().pos), "4k3/8/8/8/4P3/8/8/4K3 b - -");
    EXPECT_EQ(dropped, setPosition("4k3/8/8/8/4P3/8/8/4K3 b - - 0 1").hash);
}

// The reader says what is wrong and prints nothing; the position command turns that into the
// engine's two FEN messages. Neither touches the position.
TEST(Fen, ErrorsAreReportedAndKeepThePosition) {
    struct Case {
        const char* fen;
        FenError error;
        const char* detail;   // fenErrorText
        const char* message;  // what "position fen" prints
    };
    // The rows also fix which complaint wins. A text that ends after the placement is reported as
    // a missing side even when it has too few ranks, as in "rnbqkbnr/pppp". A 9 is a bad
    // character, while "44p" is a rank that is too long, since 4 + 4 fills it and the pawn would
    // be the ninth square.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", FenError::BadSide,
         "side to move is 'x', expected w or b", "info string FEN Error: x\n"},
        {"rnbqkbnr/ppppXppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", FenError::BadCharacter,
         "rank 7: 'X' is not a piece letter (PNBRQK pnbrqk), a digit 1-8 or '/'",
         "info string FEN Error 1!\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", FenError::BadSide,
         "no side to move: the text ends after the placement", "info string FEN Error: \n"},
        {"rnbqkbnr/pppp", FenError::BadSide, "no side to move: the text ends after the placement",
         "info string FEN Error: \n"},
        {"", FenError::BadSide, "no side to move: the text ends after the placement",
         "info string FEN Error: \n"},
        // Placements that would run off a rank or past the eighth rank.
        {"rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -", FenError::RankTooLong,
         "rank 8 has more than eight squares", "info string FEN Error 1!\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN2 w - -", FenError::RankTooLong,
         "rank 1 has more than eight squares", "info string FEN Error 1!\n"},
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w - -", FenError::BadCharacter,
         "rank 6: '9' is not a piece letter (PNBRQK pnbrqk), a digit 1-8 or '/'",
         "info string FEN Error 1!\n"},
        {"rnbqkbnr/pppppppp/44p/8/8/8/PPPPPPPP/RNBQKBNR w - -", FenError::RankTooLong,
         "rank 6 has more than eight squares", "info string FEN Error 1!\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w - -", FenError::TooManyRanks,
         "the placement has more than eight ranks", "info string FEN Error 1!\n"},
        {"8/8/8/8/8/8/8/8/8/8/8/8 w - -", FenError::TooManyRanks,
         "the placement has more than eight ranks", "info string FEN Error 1!\n"},
        {"4k3/8/4K3 w - -", FenError::TooFewRanks,
         "the placement has only 3 ranks ('w' follows them where a rank should be)",
         "info string FEN Error 1!\n"},
        // A side without exactly one king: the engine also says which.
        {"8/8/8/8/8/8/8/4K3 w - -", FenError::KingCount, "no black king",
         "info string FEN Error 1!\ninfo string Impossible position: no black king\n"},
        {"4k3/8/8/8/8/8/8/3KK3 w - -", FenError::KingCount, "2 white kings",
         "info string FEN Error 1!\ninfo string Impossible position: 2 white kings\n"},
    };
    // The position to be kept is a full one with a castling move already played, so its history
    // and last move are not the values a fresh set-up would have, and a reader that resets fields
    // before it finds the error is noticed.
    Position& pos = setPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    play(pos, {"e1g1"});
    const Position before = pos;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        // Output is captured around the reader alone, to show that it stays silent and leaves the
        // message to the command. The second capture below takes what the command prints.
        testing::internal::CaptureStdout();
        FenResult result = positionFromFen(pos, c.fen);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(fenErrorText(result), c.detail);
        expectSamePosition(pos, before);

        std::string command = std::string("position fen ") + c.fen;
        testing::internal::CaptureStdout();
        // The command line is passed as the writable buffer of a string of its own, built anew for
        // each case, so the literals in the table are not handed over.
        handleCommand(testEngine(), command.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        expectSamePosition(pos, before);
    }
}

// Positions the reader accepts that the tools refuse.
TEST(Fen, StrictCheckNamesTheProblem) {
    struct Case {
        const char* fen;
        const char* problem;  // "" when the strict reading accepts it too
    };
    // Check is judged by who is to move: the rook on e2 may give check to black when black is to
    // move, but the same board with white to move is refused. The two crowded boards that pass
    // have exactly sixteen white pieces, the largest number allowed, and the refused knights come
    // to seventeen black pieces with the king.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ""},
        {"4k3/8/8/8/8/8/4R3/4K3 b - - 0 1", ""},
        {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "the side not to move (black) is in check"},
        {"4k3/8/8/8/8/8/8/4K2r b - - 0 1", "the side not to move (white) is in check"},
        {"4k3/8/7/8/8/8/8/4K3 w - - 0 1", "rank 6 has only 7 squares"},
        {"4k3/8/8/8/8/8/8/4K w - - 0 1", "rank 1 has only 5 squares"},
        {"4k2P/8/8/8/8/8/8/4K3 w - - 0 1", "white pawn on h8"},
        {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", "black pawn on a1"},
        {"4k3/8/8/8/8/PPPPPPPP/P7/4K3 w - - 0 1", "more than eight white pawns"},
        {"nnnnk3/nnnnnnnn/nnnn4/8/8/8/8/4K3 w - - 0 1", "more than sixteen black pieces"},
        {"QQQQQQQk/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ w - - 0 1", "more than sixteen white pieces"},
        // Sixteen a side are accepted, whatever they are: more promoted pieces than missing
        // pawns is no game's position either, but the move lists have room for it.
        {"4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1", ""},
        {"R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", ""},
        {"Q4Q2/2Q4Q/4Q3/1Q4Q1/3Q4/Q4Q2/BNQ4Q/k1K1Q3 w - - 0 1", ""},
        {"8/8/8/8/8/8/8/4K3 w", "no black king"},
        {"4k3/8/8/8/8/8/8/4K3 - - 0 1", "side to move is '-', expected w or b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        // The reading goes into a copy, so each case starts from the same sound position, whatever
        // the case before it did.
        Position pos = setPosition("startpos");
        EXPECT_EQ(positionFromFenStrict(pos, c.fen), c.problem);
    }
    // The move number travels beside the position; it is 1 when the text has none.
    Position pos{};
    int number = 0;
    EXPECT_EQ(positionFromFenStrict(pos, "4k3/8/8/8/8/8/8/4K3 b - - 7 41", &number), "");
    EXPECT_EQ(number, 41);
    EXPECT_EQ(pos.fifty, 7);
    // The variable still holds 41 from the call before, so the 1 shows that the reader writes its
    // default and does not just leave the number alone.
    EXPECT_EQ(positionFromFenStrict(pos, "4k3/8/8/8/8/8/8/4K3 b - -", &number), "");
    EXPECT_EQ(number, 1);
}

TEST(Fen, TextRoundTrips) {
    // The texts have no clock or move number because positionToFen writes four fields. The
    // en-passant square f6 comes back since the white pawn on e5 attacks it.
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
        "4k3/8/8/8/8/8/8/4K3 b - -",
    };
    for (const char* fen : fens) {
        setPosition(fen);
        EXPECT_EQ(positionToFen(testEngine().pos), fen);
    }
    // The FEN reader stops after its fields, so a moves list may follow.
    setPosition("startpos");
    EXPECT_TRUE(
        fenOk(positionFromFen(testEngine().pos, "4k3/8/8/8/8/8/8/4K3 b - - 0 1 moves e8d8")));
}

// Chess960 reads file letters and X-FEN's KQkq (the outermost rook), writes file letters, and
// drops a letter without its king and rook on the back rank; standard chess reads only KQkq.
TEST(Fen, CastlingFieldOfChess960) {
    struct Case {
        const char* fen;
        bool chess960;
        const char* written;  // the FEN as written back, without counters
        int rookSquares[4];   // of the rights held, -1 for the others
    };
    // clang-format off
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", true,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha -", {H1, A1, H8, A8}},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha -", false,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -", {-1, -1, -1, -1}},
        {"rr2k3/pppppppp/8/8/8/8/PPPPPPPP/RR2K3 w Bb -", true,
         "rr2k3/pppppppp/8/8/8/8/PPPPPPPP/RR2K3 w Bb -", {-1, B1, -1, B8}},
        {"rr2k3/pppppppp/8/8/8/8/PPPPPPPP/RR2K3 w Qq -", true,
         "rr2k3/pppppppp/8/8/8/8/PPPPPPPP/RR2K3 w Aa -", {-1, A1, -1, A8}},
        // One rook per wing: the first letter for it counts.
        {"rr2k3/pppppppp/8/8/8/8/PPPPPPPP/RR2K3 w BAab -", true,
         "rr2k3/pppppppp/8/8/8/8/PPPPPPPP/RR2K3 w Ba -", {-1, B1, -1, A8}},
        {"1r4kr/8/8/8/8/8/8/1R4KR w KQkq -", true, "1r4kr/8/8/8/8/8/8/1R4KR w HBhb -",
         {H1, B1, H8, B8}},
        // B names a bishop, G the king, and the white king is off its back rank.
        {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w GBgb -", true,
         "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w - -", {-1, -1, -1, -1}},
        {"r3k2r/8/8/8/8/8/4K3/R6R w HAha -", true, "r3k2r/8/8/8/8/8/4K3/R6R w ha -",
         {-1, -1, H8, A8}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position& pos = setPosition(c.fen, c.chess960);
        EXPECT_EQ(positionToFen(pos), c.written);
        // Right 0 to 3 is the bit for K, Q, k and q, in the same order as rookSquares. With rooks
        // on a1 and b1, "Qq" takes the outer one and stores a1, while "Bb" stores b1. The stored
        // rook square is compared only where the right is held.
        for (int right = 0; right < 4; ++right) {
            EXPECT_EQ((pos.castle >> right) & 1, c.rookSquares[right] >= 0) << right;
            if (c.rookSquares[right] >= 0) {
                EXPECT_EQ(pos.castleRook[right], c.rookSquares[right]) << right;
            }
        }
        EXPECT_TRUE(positionOk(pos));
    }
    // The key holds the rights per side and wing, whichever rook they belong to.
    const uint64_t standard = setPosition("startpos").hash;
    EXPECT_EQ(setPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha -", true).hash,
              standard);

    // Leaving Chess960 keeps the rights standard chess has and drops the others.
    Position& pos = setPosition("r3k1r1/8/8/8/8/8/8/R3K1R1 w GAga - 0 1", true);
    // Standard castling needs the rook on h1 or a1, and h8 or a8 for black. The rooks on g1 and g8
    // therefore lose their rights and those on a1 and a8 keep them, so "GAga" turns into "Qq". The
    // key has to follow, which the comparison with a fresh set-up checks.
    positionSetChess960(pos, false);
    EXPECT_EQ(positionToFen(pos), "r3k1r1/8/8/8/8/8/8/R3K1R1 w Qq -");
    EXPECT_EQ(pos.hash, setPosition("r3k1r1/8/8/8/8/8/8/R3K1R1 w Qq - 0 1").hash);
    EXPECT_TRUE(positionOk(pos));
}

TEST(Fen, KeyToHex) {
    EXPECT_EQ(keyToHex(0x463b96181691fc9cULL), "0x463b96181691fc9c");
    // Small keys are padded with zeros to sixteen digits, so every key has the same width.
    EXPECT_EQ(keyToHex(1), "0x0000000000000001");
    EXPECT_EQ(keyToHex(~0ULL), "0xffffffffffffffff");
}

TEST(Display, BoardAndStateLineGoToTheDumpFile) {
    testEngine();
    TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // The log files are opened by bare name in the working directory, so the test moves into its
    // temporary one first and goes back before reading them by full path.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    logsOpen();
    Position& pos = setPosition("startpos");
    boardPrint(pos, 12);
    play(pos, {"e2e4", "f7f6", "d1h5"});
    boardPrint(pos, -34);
    // The logs are closed before the dump is read, so that text still held in a buffer has reached
    // the file.
    logsClose();
    ASSERT_EQ(chdir(cwd), 0);

    const std::string dump = readFile(dir.file("dumpfile.txt"));
    EXPECT_EQ(dump.rfind("\n8  r n b q k b n r \n7  p p p p p p p p ", 0), 0u) << dump;
    EXPECT_NE(dump.find("\n1  R N B Q K B N R \n\n   a b c d e f g h \n\n"), std::string::npos);
    EXPECT_NE(dump.find("FEN rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n"),
              std::string::npos);
    EXPECT_NE(dump.find("0. ..0000 WHITE, Castle = 15, Ep = -1, Fifty = 0, Ev = 12, "),
              std::string::npos);
    EXPECT_NE(dump.find("Ch = F,\nH = 0x463b96181691fc9c, PH = 0x37fc40da841e1692\n"),
              std::string::npos);
    // The score is the number passed to boardPrint, not one worked out there. The third ply is
    // white's second move, so it is shown as "2. d1h5" with black to move, and the clock reads 1
    // because f7f6 had set it back to 0.
    EXPECT_NE(dump.find("2. d1h5 BLACK, Castle = 15, Ep = -1, Fifty = 1, Ev = -34, "),
              std::string::npos)
        << dump;
    // With f7 vacated, the queen on h5 looks through g6 and f7 at the king on e8, so the check
    // flag is set.
    EXPECT_NE(dump.find("Ch = T,"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("logfile.txt")), "");
}

// A move that captures a king can only come from a fault elsewhere: the checked build stops
// at it; a release build writes nothing and unmake still restores the position.
TEST(Display, KingCaptureIsTakenBack) {
#ifdef CORVANTH_CHECKED
    GTEST_SKIP() << "the checked build stops at the king capture on purpose";
#endif
    testEngine();
    TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    logsOpen();
    Position& pos = setPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    // One ordinary move comes first, so that the position to be restored has a history and a last
    // move of its own.
    play(pos, {"a1d1"});
    const Position before = pos;
    UndoInfo undo;
    // The move is built by hand, since the legal move generator would not offer it: the black king
    // goes from e8 to e1, with the king named as the captured piece.
    make(pos, undo, makeMove(E8, E1, KING, KING));
    unmake(pos, undo);
    logsClose();
    ASSERT_EQ(chdir(cwd), 0);
    expectSamePosition(pos, before);
    EXPECT_EQ(readFile(dir.file("dumpfile.txt")), "");
}

#ifdef CORVANTH_CHECKED
TEST(CheckedBuild, KingCaptureStopsTheProgram) {
    Position& pos = setPosition("4k3/8/8/8/8/8/8/3RK3 b - - 0 1");
    // The statement runs in a child process, so pos stays as it was in this one, and the pattern
    // is matched against what the child writes to standard error. The pattern names d1e1, the
    // second move, so the capture of the rook on d1 has to get through the checks first.
    EXPECT_DEATH(
        {
            UndoInfo undo;
            make(pos, undo, makeMove(E8, D1, KING, ROOK));
            make(pos, undo, makeMove(D1, E1, KING, KING));
        },
        "Move capturing the King: d1e1");
}

TEST(CheckedBuild, BrokenPositionStopsTheProgram) {
    // Black to move plays the white rook: the colour sets no longer match the pieces.
    Position& pos = setPosition("4k3/8/8/8/8/8/8/3RK3 b - - 0 1");
    EXPECT_DEATH(
        {
            UndoInfo undo;
            make(pos, undo, makeMove(D1, D5, ROOK, EMPTY));
        },
        "position invariant broken after make");
}
#endif

struct MakeCase {
    const char* what;
    const char* fen;
    const char* move;
    const char* fenAfter;
    int fifty;
    int materialWhite, materialBlack;  // -1: unchanged
    bool chess960 = false;
};

TEST(MakeUnmake, SingleMovesUpdateEveryField) {
    // The material numbers can be read off the rows: a lone rook gives 81, a lone knight 9 and a
    // lone queen 243. Capturing on h8 leaves black one rook, hence 81, and an en-passant capture
    // of the only pawn leaves 0. The clock goes up by one for castling and other quiet piece
    // moves, 5 to 6 in the first row, and falls to 0 for a capture or a pawn move.
    const MakeCase cases[] = {
        {"castling keeps the clock counting", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", "e1g1",
         "r3k2r/8/8/8/8/8/8/R4RK1 b kq -", 6, -1, -1},
        {"queen-side castling", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1", "e8c8",
         "2kr3r/8/8/8/8/8/8/R3K2R w KQ -", 6, -1, -1},
        {"rook leaving a1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1b1",
         "r3k2r/8/8/8/8/8/8/1R2K2R b Kkq -", 1, -1, -1},
        {"capture on h8", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8",
         "r3k2R/8/8/8/8/8/8/R3K3 b Qq -", 0, -1, 81},
        {"capture on a1", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "a8a1",
         "4k2r/8/8/8/8/8/8/r3K2R w Kk -", 0, 81, -1},
        {"double step without a capturer", "4k3/8/8/8/8/8/4P3/4K3 w - - 3 1", "e2e4",
         "4k3/8/8/8/4P3/8/8/4K3 b - -", 0, -1, -1},
        {"double step beside an enemy pawn", "4k3/8/8/8/5p2/8/4P3/4K3 w - - 3 1", "e2e4",
         "4k3/8/8/8/4Pp2/8/8/4K3 b - e3", 0, -1, -1},
        {"en passant removes the pawn behind", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 7 2", "e5d6",
         "4k3/8/3P4/8/8/8/8/4K3 b - -", 0, -1, 0},
        {"black en passant", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 7 2", "d4e3",
         "4k3/8/8/8/8/4p3/8/4K3 w - -", 0, 0, -1},
        {"promotion with capture", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8n",
         "1N2k3/8/8/8/8/8/8/4K3 b - -", 0, 9, 0},
        {"promotion to the captured kind", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8r",
         "1R2k3/8/8/8/8/8/8/4K3 b - -", 0, 81, 0},
        {"black promotion", "4k3/8/8/8/8/8/p7/4K3 b - - 9 1", "a2a1q", "4k3/8/8/8/8/8/8/q3K3 w - -",
         0, 0, 243},
        // Chess960 castling, written as the king taking its rook: squares shared or kept.
        {"king stays, rook to f1", "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 5 1", "g1h1",
         "1r4kr/8/8/8/8/8/8/1R3RK1 b hb -", 6, -1, -1, true},
        {"king far to c1, the other rook stays", "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "g1b1",
         "1r4kr/8/8/8/8/8/8/2KR3R b hb -", 1, -1, -1, true},
        {"king and rook swap", "2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2RKR3 w ECec - 0 1", "d1c1",
         "2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2KRR3 b ec -", 1, -1, -1, true},
        {"king passes its rook's square", "2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2RKR3 w ECec - 0 1",
         "d1e1", "2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2R2RK1 b ec -", 1, -1, -1, true},
        {"king lands where its rook stood",
         "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", "e1g1",
         "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 b gb -", 1, -1, -1, true},
        {"black long castling", "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 b GBgb - 0 1", "e8b8",
         "2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GB -", 1, -1, -1, true},
        {"moving the inner rook drops its right only", "rr2k2r/8/8/8/8/8/8/RR2K2R w HBhb - 0 1",
         "b1b2", "rr2k2r/8/8/8/8/8/1R6/R3K2R b Hhb -", 1, -1, -1, true},
    };
    for (const MakeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Position& pos = setPosition(c.fen, c.chess960);
        const Position before = pos;
        MoveList list;
        genLegal(pos, list);
        // The text is matched against the legal moves, so the Chess960 rows also depend on the
        // generator offering castling as the king taking its own rook, as in "g1h1".
        Move m = moveFromString(list, c.move);
        ASSERT_NE(m, MOVE_NONE);
        UndoInfo undo;
        make(pos, undo, m);
        EXPECT_EQ(positionToFen(pos), c.fenAfter);
        EXPECT_EQ(pos.fifty, c.fifty);
        EXPECT_EQ(pos.lastMove, m);
        EXPECT_EQ(pos.ply, 1);
        EXPECT_TRUE(positionOk(pos));
        // Rows with -1 are not compared with a number here; for them the check of the invariants
        // above covers the material index.
        if (c.materialWhite >= 0) {
            EXPECT_EQ(pos.materialIndex[WHITE], c.materialWhite);
        }
        if (c.materialBlack >= 0) {
            EXPECT_EQ(pos.materialIndex[BLACK], c.materialBlack);
        }
        // The same position set up from its FEN has the same keys and sums.
        Position fresh = before;
        // The expected text ends after the en-passant field, so the counters are added to make a
        // full FEN. The clock then differs from the one after the move, which is why single fields
        // are compared below and not the whole record.
        std::string text = std::string(c.fenAfter) + " 0 1";
        ASSERT_TRUE(fenOk(positionFromFen(fresh, text.c_str(), c.chess960)));
        EXPECT_EQ(pos.hash, fresh.hash);
        EXPECT_EQ(pos.pawnHash, fresh.pawnHash);
        EXPECT_EQ(pos.psqOpening[WHITE] - pos.psqOpening[BLACK],
                  fresh.psqOpening[WHITE] - fresh.psqOpening[BLACK]);
        unmake(pos, undo);
        expectSamePosition(pos, before);
    }
}

TEST(MakeUnmake, PromotionTouchesOnlyThePawnInThePawnKey) {
    Position& pos = setPosition("1r2k3/P7/8/8/8/8/7p/4K3 w - - 0 1");
    const uint64_t before = pos.pawnHash;
    play(pos, {"a7b8q"});
    // Taking the pawn off a7 is the only change to the pawn key: the new queen and the captured
    // rook are no pawns, and the pawn on h2 stays where it was.
    EXPECT_EQ(pos.pawnHash, before ^ pieceKey[WHITE][PAWN][A7]);
}

// The starts are chosen so that short walks meet castling, en passant and promotions often, and
// the flag tells the reader and the generator which castling rules apply.
const struct {
    const char* fen;
    bool chess960;
} walkStarts[] = {
    {"startpos", false},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", false},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", false},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false},
    {"4k3/1P6/8/2pP4/8/8/6p1/R3K2R w KQ c6 0 1", false},
    // Chess960: kings that stay, swap with a rook or land on one.
    {"1r4kr/pp4pp/8/8/8/8/PP4PP/1R4KR w HBhb - 0 1", true},
    {"2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2RKR3 w ECec - 0 1", true},
    {"1r2k1r1/p6p/8/8/8/8/P6P/1R2K1R1 w GBgb - 0 1", true},
};

// Random legal walks: at each step every legal move is made and unmade (the record must come
// back whole) and the invariants hold after the move; then one move is kept, sometimes a null.
TEST(MakeUnmake, RandomWalksRestoreEveryFieldAndKeepInvariants) {
    // One generator with a fixed seed serves all the walks in turn. Runs repeat exactly, but a
    // start added in the middle of the list changes the walks of those after it.
    std::mt19937 rng(12345);
    for (auto [fen, chess960] : walkStarts) {
        for (int game = 0; game < 8; ++game) {
            Position& pos = setPosition(fen, chess960);
            // One undo record per ply is kept until the game is taken back. A walk has at most 150
            // plies, so the 200 slots are enough; raising the limit above 200 would need more of
            // them.
            std::vector<UndoInfo> undos(200);
            std::vector<bool> nulls(200);
            int plies = 0;
            for (; plies < 150; ++plies) {
                MoveList list;
                genLegal(pos, list);
                // Mate or stalemate ends the walk before anything is stored for this ply, so plies
                // is the number of moves that were kept.
                if (list.count == 0) break;
                const Position before = pos;
                for (int i = 0; i < list.count; ++i) {
                    UndoInfo undo;
                    make(pos, undo, list.moves[i].move);
                    ASSERT_TRUE(positionOk(pos)) << fen << " " << moveToString(list.moves[i].move);
                    ASSERT_EQ(pos.keyHistory[pos.historyCount], pos.hash);
                    unmake(pos, undo);
                    expectSamePosition(pos, before);
                    // expectSamePosition reports without stopping, so the test leaves at the first
                    // difference itself; going on from a damaged position would bury it under
                    // later failures.
                    if (::testing::Test::HasFailure()) return;
                }
                // A null move while in check would leave the king to be captured, so it is ruled
                // out there, and in that case no random number is drawn. Otherwise about one ply
                // in eight is a null move.
                nulls[plies] = !inCheck(pos) && rng() % 8 == 0;
                if (nulls[plies]) {
                    makeNull(pos, undos[plies]);
                    ASSERT_TRUE(positionOk(pos));
                    // The null move is made, taken back and compared, and the copy then brings
                    // back the position after it. The undo record stays in its slot and serves
                    // again when the whole game is unwound.
                    Position afterNull = pos;
                    unmakeNull(pos, undos[plies]);
                    expectSamePosition(pos, before);
                    pos = afterNull;
                } else {
                    make(pos, undos[plies], list.moves[rng() % list.count].move);
                }
            }
            // Take the whole game back.
            while (plies-- > 0) {
                // Undo runs from the newest move to the oldest, since each record fits only the
                // position right after its move. The loop test lowers plies before the body uses
                // it: after three plies the slots are taken in the order 2, 1, 0.
                if (nulls[plies])
                    unmakeNull(pos, undos[plies]);
                else
                    unmake(pos, undos[plies]);
            }
            // The unwound position must equal a fresh reading of the start in every compared byte,
            // so an error too small to show at one step, but adding up over the game, is found
            // here. "startpos" is not a FEN, so the reader gets START_FEN in its place.
            Position fresh = pos;
            ASSERT_TRUE(
                fenOk(positionFromFen(fresh, strcmp(fen, "startpos") ? fen : START_FEN, chess960)));
            expectSamePosition(pos, fresh);
        }
    }
}

TEST(MakeUnmake, NullMoveTogglesSideAndClearsEnPassant) {
    Position& pos = setPosition("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 4 3");
    const Position before = pos;
    UndoInfo undo;
    makeNull(pos, undo);
    EXPECT_EQ(pos.side, BLACK);
    EXPECT_EQ(pos.epSquare, -1);
    // The clock stood at 4 and a null move sets it to 0, so undoing the move has to restore it
    // from the record.
    EXPECT_EQ(pos.fifty, 0);
    EXPECT_EQ(pos.lastMove, MOVE_NONE);
    // A null move changes two parts of the key: the en-passant square f6 goes, with file index 5,
    // and the side to move changes. No piece key is involved.
    EXPECT_EQ(pos.hash, before.hash ^ epKey[5] ^ sideKey);
    EXPECT_EQ(pos.keyHistory[1], pos.hash);
    EXPECT_TRUE(positionOk(pos));
    unmakeNull(pos, undo);
    expectSamePosition(pos, before);
}

TEST(PositionOk, CatchesBrokenFields) {
    struct Case {
        const char* what;
        void (*breakIt)(Position&);
    };
    // Each entry damages one field and leaves those that depend on it alone, so the check has to
    // notice the disagreement. The castling entry adds white's king-side right although the rook
    // stands on g1 and not on h1.
    const Case cases[] = {
        {"hash", [](Position& p) { p.hash ^= 1; }},
        {"pawn hash", [](Position& p) { p.pawnHash ^= 1; }},
        {"placement sum", [](Position& p) { p.psqEndgame[BLACK] += 1; }},
        {"material", [](Position& p) { p.materialIndex[WHITE] -= 1; }},
        {"board", [](Position& p) { p.board[E2] = KNIGHT; }},
        {"occupancy", [](Position& p) { p.occupied[2] ^= bit(E4); }},
        {"king square", [](Position& p) { p.kingSquare[WHITE] = D1; }},
        {"key history", [](Position& p) { p.keyHistory[p.historyCount] ^= 1; }},
        {"en passant", [](Position& p) { p.epSquare = E3; }},
        {"castling", [](Position& p) { p.castle |= WHITE_OO; }},
    };
    for (const Case& c : cases) {
        // A new copy for each case keeps one case's damage out of the next and out of the shared
        // position.
        Position pos = setPosition("r3k2r/8/8/8/8/8/4P3/R3K1R1 w Qkq - 0 1");
        ASSERT_TRUE(positionOk(pos));
        c.breakIt(pos);
        EXPECT_FALSE(positionOk(pos)) << c.what;
    }
}

TEST(PositionCommand, LongGamesStayPlayableAndSearchable) {
    // 1200 plies of knight shuffles in three lines: `position moves` plays on the current
    // position.
    std::string moves;
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    // Four plies bring both knights home, so each line of 400 plies ends in the start position
    // with white to move. That is why the same line can be sent three times, and why e2e4 is legal
    // afterwards.
    for (int i = 0; i < 400; ++i) moves += std::string(" ") + shuffle[i % 4];
    EngineProcess engineProcess;
    engineProcess.send("position startpos moves" + moves);
    engineProcess.send("position moves" + moves);
    engineProcess.send("position moves" + moves);
    engineProcess.send("go depth 3");
    std::vector<std::string> lines = engineProcess.readUntil("bestmove", 30000);
    ASSERT_FALSE(lines.empty());
    // Refused moves are announced as info strings, so their absence shows that the engine played
    // all the moves.
    for (const std::string& l : lines) EXPECT_EQ(l.rfind("info string", 0), std::string::npos) << l;
    EXPECT_TRUE(lines.back().rfind("bestmove ", 0) == 0 && lines.back() != "bestmove 0000")
        << lines.back();

    engineProcess.send("position moves e2e4");
    engineProcess.send("go depth 3");
    lines = engineProcess.readUntil("bestmove", 30000);
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines) EXPECT_EQ(l.rfind("info string", 0), std::string::npos) << l;
    const std::string& best = lines.back();
    ASSERT_EQ(best.rfind("bestmove ", 0), 0u);
    // In "bestmove e7e5" the text after the space starts at index 9, so index 10 is the rank of
    // the from square. Black's men still stand on ranks 7 and 8, so any other rank would mean that
    // e2e4 had not been played.
    EXPECT_TRUE(best[10] == '7' || best[10] == '8') << best;  // black's move after e2e4
    engineProcess.send("quit");
    EXPECT_EQ(engineProcess.wait(), 0);
}

TEST(PositionCommand, FenThenMovesAndBadInput) {
    struct Case {
        const char* command;
        const char* expected;  // a line the engine must print, or "" for silence
    };
    const Case cases[] = {
        {"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4 e8d7", ""},
        {"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e5",
         "info string Illegal move: e2e5"},
        {"position fen 4k3/8/8/8/8/8/4P3/4K3 x - - 0 1", "info string FEN Error: x"},
        {"position fen 4k3/8/8/9/8/8/4P3/4K3 w - - 0 1", "info string FEN Error 1!"},
        {"position startpos moves e2e4 zz9z", "info string Illegal move: zz9z"},
        // A refused FEN plays none of its moves on the position that stays.
        {"position fen 4k3/8/8/8/8/8/4P3/4K3 x - - 0 1 moves e7e5", "info string FEN Error: x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Each command gets a new process, so no position or message is left over from the case
        // before.
        EngineProcess engineProcess;
        engineProcess.send(c.command);
        // The answer readyok marks the end of the output for the position command, which makes
        // silence testable without waiting for a time limit.
        engineProcess.send("isready");
        std::vector<std::string> lines = engineProcess.readUntil("readyok");
        ASSERT_FALSE(lines.empty());
        std::vector<std::string> messages;
        for (const std::string& l : lines)
            if (l.rfind("info string", 0) == 0) messages.push_back(l);
        // An expected message must be the only one, so a refused FEN followed by moves may not add
        // a complaint about an illegal move.
        if (c.expected[0])
            EXPECT_EQ(messages, std::vector<std::string>{c.expected});
        else
            EXPECT_TRUE(messages.empty()) << messages[0];
        engineProcess.send("quit");
        engineProcess.wait();
    }
}

}  // namespace

namespace {
std::vector<std::string> withoutEmptyLines(std::vector<std::string> lines) {
    lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());
    return lines;
}

// What the engine printed up to readyok after the lines, readyok and empty lines left out.
std::vector<std::string> answersTo(EngineProcess& engine, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) engine.send(l);
    engine.send("isready");
    std::vector<std::string> answer = engine.readUntil("readyok", 30000);
    // A function that returns a value cannot use the fatal assertions, so the failure is noted
    // here and the guard below keeps pop_back off an empty list.
    EXPECT_FALSE(answer.empty());
    if (!answer.empty()) answer.pop_back();
    return withoutEmptyLines(answer);
}
}  // namespace

// A position no game reaches is refused with its reason, and every go after it answers the
// null move until a position is accepted: nothing of it is searched, nor probed in the tables
// (the prober crashed on one). One long-lived engine goes through them all.
TEST(PositionCommand, ImpossiblePositionsAreRefusedAndNeverSearched) {
    struct Case {
        const char* fen;
        std::vector<std::string> refusal;
    };
    const std::string impossible = "info string Impossible position: ";
    // The kings on a1 and b1 attack each other, so the side not to move is in check whichever side
    // it is, and the refusal names the colour by the side field. Where the reader itself fails on
    // the number of kings, its own message comes first and the reason second.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1",
         {impossible + "the side not to move (black) is in check"}},
        {"8/8/8/8/8/8/8/Kk6 w - - 0 1", {impossible + "the side not to move (black) is in check"}},
        {"8/8/8/8/8/8/8/kK6 b - - 0 1", {impossible + "the side not to move (white) is in check"}},
        // 276 legal moves, more than a move list holds.
        {"QQQQQQQk/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ w - - 0 1",
         {impossible + "more than sixteen white pieces"}},
        {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", {impossible + "more than eight black pawns"}},
        {"4k2P/8/8/8/8/8/8/4K3 w - - 0 1", {impossible + "white pawn on h8"}},
        {"4k3/8/8/8/8/8/8/p3K3 b - - 0 1", {impossible + "black pawn on a1"}},
        {"p3k3/8/8/8/8/8/8/4K3 w - - 0 1", {impossible + "black pawn on a8"}},
        // The reader's own refusals keep their messages and get the same answer to go; a wrong
        // number of kings is also named.
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", {"info string FEN Error 1!", impossible + "no black king"}},
        {"4k3/8/8/8/8/8/8/8 b - - 0 1", {"info string FEN Error 1!", impossible + "no white king"}},
        {"8/8/8/8/8/8/8/8 w - - 0 1", {"info string FEN Error 1!", impossible + "no white king"}},
        {"4k3/8/8/8/8/8/8/KK6 w - - 0 1",
         {"info string FEN Error 1!", impossible + "2 white kings"}},
        {"4k3/4k3/8/8/8/8/8/4K3 b - - 0 1",
         {"info string FEN Error 1!", impossible + "2 black kings"}},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", {"info string FEN Error: x"}},
        {"4k3/8/8/8/8/8/8/4K3X w - - 0 1", {"info string FEN Error 1!"}},
    };
    const std::vector<std::string> noPosition = {
        "info string No valid position. Set one up with position.", "bestmove 0000"};
    auto search = [](EngineProcess& engine, const std::string& go) {
        engine.send(go);
        return withoutEmptyLines(engine.readUntil("bestmove", 30000));
    };
    EngineProcess engine;
    engine.send("setoption name SyzygyPath value " CORVANTH_SOURCE_DIR "/tests/data/syzygy");
    // With no lines to send this is just isready and readyok, so the engine has dealt with the
    // table path before the first position is set.
    answersTo(engine, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        // A position the tables hold stands before, so that an answer from it would show.
        answersTo(engine, {"position fen 4k3/8/8/8/8/8/R7/4K3 w - - 0 1"});
        // The added move must bring no message of its own: the moves behind a refused position are
        // not tried at all.
        EXPECT_EQ(answersTo(engine, {std::string("position fen ") + c.fen + " moves e1e2"}),
                  c.refusal);
        EXPECT_EQ(search(engine, "go depth 5"), noPosition);
        // Moves on the refused position's stand-in are not the game's either.
        EXPECT_EQ(answersTo(engine, {"position moves a2a3"}),
                  std::vector<std::string>{"info string No valid position to play the moves on"});
        EXPECT_EQ(search(engine, "go nodes 1000"), noPosition);
        // A valid position is searched again, from the tables too.
        answersTo(engine, {"position fen 4k3/8/8/8/8/8/4Q3/4K3 b - - 0 1"});
        // The engine has to recover within the same process, so a valid position is searched after
        // each refusal. A first line with depth 1 shows that a search ran, and the best move is
        // then looked up among the legal moves.
        std::vector<std::string> lines = search(engine, "go depth 5");
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(startsWith(lines[0], "info depth 1")) << lines[0];
        const std::vector<std::string> legal = legalMoveTexts("4k3/8/8/8/8/8/4Q3/4K3 b - - 0 1");
        EXPECT_NE(std::find(legal.begin(), legal.end(), bestMoveOf(lines.back())), legal.end())
            << lines.back();
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}

// The modes that wait for stop wait on a refused position too: the GUI hears bestmove only
// after stop (isready is answered first) or ponderhit.
TEST(PositionCommand, ARefusedPositionWaitsForStopWhenAnalysing) {
    EngineProcess engine;
    // One refusal serves both modes below, since the engine stays without a valid position until
    // another one is accepted.
    answersTo(engine, {"position fen 8/8/8/8/8/8/8/Kk6 w - - 0 1"});
    for (const char* mode : {"go infinite", "go ponder wtime 1000 btime 1000"}) {
        SCOPED_TRACE(mode);
        engine.send(mode);
        // readyok has to come while the engine is waiting, and the exact comparison shows that no
        // bestmove was sent ahead of it.
        engine.send("isready");
        EXPECT_EQ(withoutEmptyLines(engine.readUntil("readyok")),
                  (std::vector<std::string>{
                      "info string No valid position. Set one up with position.",
                      "info string Waiting for stop, quit, or ponderhit", "readyok"}));
        // Each mode is ended in its own way: the infinite analysis by stop, the pondering by
        // ponderhit. Either must release exactly one line, the null move.
        engine.send(std::string(mode) == "go infinite" ? "stop" : "ponderhit");
        std::vector<std::string> answer = engine.readUntil("bestmove");
        EXPECT_EQ(answer, std::vector<std::string>{"bestmove 0000"});
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}
