// Evaluation driver, material tables and pawn hash table.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "eval/evalinfo.h"
#include "eval/pawntable.h"
#include "movegen/movegen.h"
#include "support.h"

namespace {

// Packs one side's piece counts into a mixed-radix index: pawns 0 to 8, then knights, bishops and
// rooks 0 to 2 each, then queens. Rook and pawn give 1 + 81 = 82, and the full starting set gives
// 8 + 18 + 54 + 162 + 243 = 485. Counts beyond these ranges would collide with other signatures,
// since nothing is checked here.
int sig(int p, int n, int b, int r, int q) { return p + 9 * n + 27 * b + 81 * r + 243 * q; }

// A score together with the per-term trace it was built from, so that a test can compare the two.
struct Traced {
    int score;
    EvalTrace trace;
};

// Evaluates from a cleared pawn table, so the structure is always computed per colour.
Traced traced(const char* fen, const EvalParams& options = EvalParams{}) {
    // setPosition works on the shared test engine, so the position stays in testEngine().pos after
    // the call. Several tests read the side to move from there or evaluate the same position
    // again.
    EngineState& e = testEngine();
    Position& pos = setPosition(fen);
    // A position without pawns has key 0 and matches the cleared entry 0, so it alone still counts
    // as a hit here; PawnlessPositionAndEntryZero covers that.
    pawnTableClear(e.pawns);
    Traced t{};
    t.score = evaluateTraced(pos, e.pawns, options, t.trace);
    return t;
}

int evalFen(const char* fen, const EvalParams& options = EvalParams{}) {
    return traced(fen, options).score;
}

// The same position with the board flipped and the colours exchanged.
std::string mirrorFen(const std::string& fen) {
    std::vector<std::string> fields;
    size_t start = 0;
    // The bound is inclusive and start moves to size + 1 after the last field, so the final field
    // is taken without a trailing space and the loop then ends.
    while (start <= fen.size()) {
        size_t end = fen.find(' ', start);
        if (end == std::string::npos) end = fen.size();
        fields.push_back(fen.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> ranks;
    start = 0;
    const std::string& board = fields[0];
    while (start <= board.size()) {
        size_t end = board.find('/', start);
        if (end == std::string::npos) end = board.size();
        ranks.push_back(board.substr(start, end - start));
        start = end + 1;
    }
    auto swapCase = [](std::string s) {
        // Digits pass through toupper unchanged, so the counts of empty squares survive. The cast
        // matters because isupper is undefined for negative char values.
        for (char& ch : s) ch = isupper((unsigned char)ch) ? tolower(ch) : toupper(ch);
        return s;
    };
    std::string out;
    // Only the order of the ranks is reversed; the files stay as they are, so kings keep their
    // wing and castling sides keep their meaning.
    for (int i = int(ranks.size()) - 1; i >= 0; --i) {
        out += swapCase(ranks[i]);
        if (i) out += '/';
    }
    // The side to move changes with the colours, so a score seen from the mover's side must come
    // out equal for both positions.
    out += fields[1] == "w" ? " b " : " w ";
    std::string castle = fields[2] == "-" ? "-" : swapCase(fields[2]);
    // Keep the "KQkq" order after the case swap.
    if (castle != "-") {
        // Swapping the case of "Kq" gives "kQ", which this loop puts back in order as "Qk".
        std::string ordered;
        for (char ch : std::string("KQkq"))
            if (castle.find(ch) != std::string::npos) ordered += ch;
        castle = ordered;
    }
    out += castle + " ";
    std::string ep = fields.size() > 3 ? fields[3] : "-";
    // The file letter stays and the rank is reflected: '3' becomes '1' + ('8' - '3') = '6', and
    // '6' becomes '3'.
    if (ep != "-") ep[1] = char('1' + ('8' - ep[1]));
    out += ep + " 0 1";
    return out;
}

// Positions from random legal play, starting from the start position.
std::vector<std::string> randomGamePositions(int games, int plies, unsigned seed) {
    // A fixed seed repeats the same games on each run. The generator's raw output is used with %
    // because its sequence is set by the standard, while the library's distributions may differ
    // between implementations.
    std::mt19937 rng(seed);
    std::vector<std::string> fens;
    for (int g = 0; g < games; ++g) {
        Position& pos = setPosition("startpos");
        MoveList list;
        for (int ply = 0; ply < plies; ++ply) {
            genLegal(pos, list);
            // Mate or stalemate ends the game early, so a caller can get fewer than games * plies
            // positions.
            if (list.count == 0) break;
            // Prefer captures now and then so that material imbalances appear.
            int pick = int(rng() % list.count);
            if (rng() % 2)
                for (int i = 0; i < list.count; ++i)
                    if (isTactical(list.moves[(pick + i) % list.count].move)) {
                        // The scan starts at the random pick and wraps around the list, taking the
                        // first tactical move it meets. If there is none, the random pick stands.
                        // The break must follow at once, as the loop computes its index from pick.
                        pick = (pick + i) % list.count;
                        break;
                    }
            Move m = list.moves[pick].move;
            // The undo data is dropped after each move, because these games are only played
            // forward.
            UndoInfo undo;
            make(pos, undo, m);
            // The FEN is stored after the move, so the start position itself is not in the list.
            // The two counters are appended as constants to complete it.
            fens.push_back(std::string(positionToFen(pos)) + " 0 1");
            // Ends the game 8 entries short of the key history's capacity, so that long games
            // cannot run past it.
            if (pos.historyCount > KEY_HISTORY_SIZE - 8) break;
        }
    }
    return fens;
}

// Scores are white minus black. A rook against a knight and two pawns is 500 - 325 - 200 = -25 in
// plain material, and the expected -5 holds an imbalance correction of 20; with a rook more on
// each side the correction is gone and -25 remains. Swapping the two signatures must flip the
// sign.
TEST(MaterialTable, Examples) {
    // The tables are filled at run time, so this has to come before the first lookup.
    initMaterialTables();
    struct Case {
        const char* what;
        int white, black;
        int score;
        // The phase sits above the low four bits: a queen adds 4, a rook 2, a minor piece 1. In
        // these cases bit 4 goes with a white queen that has another piece beside it, bit 2 with
        // the same for black, and bit 1 with a bishop each and pawn counts at most two apart.
        // Queen and knight against rook is 4 + 1 + 2 = 7, hence 7 << 4 | 4.
        int flags;  // -1: not checked
    } cases[] = {
        {"start position", sig(8, 2, 2, 2, 1), sig(8, 2, 2, 2, 1), 0, 24 << 4 | 2 | 4},
        {"rook against knight and two pawns", sig(0, 0, 0, 1, 0), sig(2, 1, 0, 0, 0), -5, -1},
        {"the same with a rook more each", sig(0, 0, 0, 2, 0), sig(2, 1, 0, 1, 0), -25, -1},
        {"the mirror", sig(2, 1, 0, 0, 0), sig(0, 0, 0, 1, 0), 5, -1},
        {"rook and pawn against two minors", sig(1, 0, 0, 1, 0), sig(0, 1, 1, 0, 0), -20, -1},
        {"queen against rook, bishop and two pawns, a rook more each", sig(0, 0, 0, 1, 1),
         sig(2, 0, 1, 2, 0), -60, -1},
        {"bishop pair against heavy pieces", sig(0, 0, 2, 1, 0), sig(0, 0, 1, 2, 0), -115, -1},
        {"black's bishop pair against heavy pieces", sig(0, 0, 1, 2, 0), sig(0, 0, 2, 1, 0), 115,
         -1},
        {"bishop pair against bishop pair", sig(0, 0, 2, 0, 0), sig(0, 0, 2, 0, 0), 0, 4 << 4},
        {"bishop against rook is drawn", sig(0, 0, 1, 0, 0), sig(0, 0, 0, 1, 0), 0, -1},
        {"rook against rook", sig(0, 0, 0, 1, 0), sig(0, 0, 0, 1, 0), 0, -1},
        {"knight against pawn is drawn", sig(0, 1, 0, 0, 0), sig(1, 0, 0, 0, 0), 0, -1},
        {"two knights against bare king", sig(0, 2, 0, 0, 0), 0, 0, -1},
        {"three pawns against knight", sig(3, 0, 0, 0, 0), sig(0, 1, 0, 0, 0), 0, -1},
        {"four pawns against knight is not drawn", sig(4, 0, 0, 0, 0), sig(0, 1, 0, 0, 0), 75, -1},
        {"two knights against bishop and two pawns", sig(0, 2, 0, 0, 0), sig(2, 0, 1, 0, 0), 0, -1},
        {"two knights against bishop and three pawns", sig(0, 2, 0, 0, 0), sig(3, 0, 1, 0, 0), 25,
         -1},
        {"rook against rook and knight", sig(0, 0, 0, 1, 0), sig(0, 1, 0, 1, 0), 0, -1},
        {"rook against rook, knight and pawn", sig(0, 0, 0, 1, 0), sig(1, 1, 0, 1, 0), -425, -1},
        {"knight and pawns against two knights", sig(3, 1, 0, 0, 0), sig(0, 2, 0, 0, 0), 0, -1},
        {"bishops and pawns within two", sig(1, 0, 1, 0, 0), sig(2, 0, 1, 0, 0), -100, 2 << 4 | 1},
        {"bishops and pawns three apart", sig(1, 0, 1, 0, 0), sig(4, 0, 1, 0, 0), -300, 2 << 4},
        {"bishops with a knight", sig(1, 1, 1, 0, 0), sig(1, 0, 1, 0, 0), 325, 3 << 4},
        {"queen alone guards no king", sig(0, 0, 0, 0, 1), sig(0, 0, 0, 1, 0), 475, 6 << 4},
        {"queen and knight against rook", sig(0, 1, 0, 0, 1), sig(0, 0, 0, 1, 0), 800, 7 << 4 | 4},
        {"phase is capped at 24", sig(0, 2, 2, 2, 1), sig(0, 2, 2, 2, 1), 0, 24 << 4 | 2 | 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(materialScore[c.white][c.black], c.score) << c.what;
        if (c.flags >= 0) {
            EXPECT_EQ(materialFlags[c.white][c.black], c.flags) << c.what;
        }
    }
}

// A signature above 485 has no row in the tables, so such positions are counted from the board. In
// the first case two queens against a rook give 1950 - 500 = 1450 and a phase of 4 + 4 + 2 = 10.
TEST(MaterialTable, DirectCountBeyondTheSignature) {
    testEngine();
    struct Case {
        const char* fen;
        int score;
        int flags;
    } cases[] = {
        // Two queens: signature 486.
        {"4k3/8/8/8/8/8/8/QQ2K2r w - - 0 1", 1450, 10 << 4},
        // Two queens and a rook against queen and bishop pair: both kings under watch.
        {"1bbqk3/8/8/8/8/8/8/QQR1K3 w - - 0 1", 975 + 500 - 650 - 50 - 10, 16 << 4 | 2 | 4},
        // Opposite bishops with pawns would be a candidate in the table, never in the count.
        {"4k3/p3b3/8/8/8/8/P7/QQ1BK3 w - - 0 1", 1950, 10 << 4 | 4},
    };
    for (const auto& c : cases) {
        Position& pos = setPosition(c.fen);
        // Makes sure that the position really lies outside the tables; otherwise the case would
        // not test what it is here for.
        ASSERT_TRUE(pos.materialIndex[WHITE] > 485 || pos.materialIndex[BLACK] > 485) << c.fen;
        MaterialResult m = countMaterial(pos);
        EXPECT_EQ(m.score, c.score) << c.fen;
        EXPECT_EQ(m.flags, c.flags) << c.fen;
    }
}

TEST(MaterialTable, DirectCountAgreesWithTheTableWhereBothApply) {
    testEngine();
    // No imbalance, draw or opposite-bishop rule applies to these, so both sources agree.
    const char* fens[] = {
        "startpos",
        "r1bqk2r/pp3ppp/2n5/8/8/2N5/PP3PPP/R2QKB1R w KQkq - 0 1",
        "4k3/pppp4/8/8/8/8/PPP5/R3K3 w - - 0 1",
        "2b1k3/8/8/8/8/8/8/1B2K1N1 w - - 0 1",
    };
    for (const char* fen : fens) {
        Position& pos = setPosition(fen);
        int wi = pos.materialIndex[WHITE], bi = pos.materialIndex[BLACK];
        MaterialResult m = countMaterial(pos);
        EXPECT_EQ(m.score, materialScore[wi][bi]) << fen;
        // The candidate bit for opposite bishops belongs to the table alone, so it is masked out
        // of the table's side before comparing.
        EXPECT_EQ(m.flags, materialFlags[wi][bi] & ~FLAG_OPPOSITE_BISHOPS) << fen;
    }
}

TEST(Evaluate, StartPositionIsTheTempo) {
    // At phase 24 the endgame half has no weight, so the score is the opening tempo of 20 and the
    // 10 of the endgame does not show. Black to move also gets +20, since the score is seen from
    // the side to move.
    EXPECT_EQ(evalFen("startpos"), 20);
    EXPECT_EQ(evalFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), 20);
    Traced t = traced("startpos");
    EXPECT_EQ(t.trace.phase, 24);
    EXPECT_EQ(t.trace.opening[TERM_TEMPO][WHITE], 20);
    EXPECT_EQ(t.trace.endgame[TERM_TEMPO][WHITE], 10);
    EXPECT_EQ(t.trace.opening[TERM_TEMPO][BLACK], 0);
    // Both kings pay the same pawn-cover penalty and nothing else.
    EXPECT_EQ(t.trace.opening[TERM_KING_SAFETY][WHITE], -12);
    EXPECT_EQ(t.trace.opening[TERM_KING_SAFETY][BLACK], -12);
    // Eight squares at 10 points each; SpaceBehindThePawns has the details.
    EXPECT_EQ(t.trace.opening[TERM_SPACE][WHITE], 80);
}

// Rebuilds the score from the trace, which ties the reported terms to the number the engine uses.
// A term that is added to the score but not traced, or traced twice, breaks the equality.
TEST(Evaluate, TraceAddsUpToTheScore) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 11",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        Traced t = traced(fen);
        int o[2] = {}, e[2] = {};
        for (int i = 0; i < TERM_COUNT; ++i)
            for (int c = 0; c < 2; ++c) {
                o[c] += t.trace.opening[i][c];
                e[c] += t.trace.endgame[i][c];
            }
        // Valid because traced() left this position in the test engine.
        int s = testEngine().pos.side;
        int p = t.trace.phase;
        // Both halves are multiplied before the one division by 24, which truncates toward zero.
        // Dividing each half separately could give a result off by one.
        int expected = ((o[s] - o[s ^ 1]) * p + (e[s] - e[s ^ 1]) * (24 - p)) / 24;
        EXPECT_EQ(t.score, expected) << fen;
        // The untraced evaluation must agree as well; it runs on the pawn table that the traced
        // call has just filled.
        EXPECT_EQ(evaluate(testEngine().pos, testEngine().pawns, EvalParams{}), t.score) << fen;
    }
}

// The weights' traced counts times their values, with what the non-linear parts added, make up
// the opening and endgame sums (white minus black) of the evaluation itself; from a cleared
// pawn table and again from a warm one. Between them the positions count every weight.
TEST(EvalWeights, CountsTimesWeightsGiveBackTheLinearPart) {
    std::vector<std::string> fens = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 11",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        // Rare ones: queen against rook, bishop and two pawns with a rook more each; a
        // candidate on the sixth rank; a knight outpost on the c-file, drawn material; two
        // queens, beyond the material tables; trapped pieces; a passer the king cannot catch.
        "r2bk2r/pp6/8/8/8/8/8/R2QK3 w - - 0 1",
        "4k3/3p4/2P5/1P6/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/2N5/8/8/8/4K3 w - - 0 1",
        "1bbqk3/8/8/8/8/8/8/QQR1K3 w - - 0 1",
        "1k1r4/8/B7/1p6/8/3N4/3P4/5K1R w - - 0 1",
        "8/8/1k6/6P1/8/8/8/K7 w - - 0 1",
    };
    // Random games add ordinary positions to the hand-picked ones, so the identity is tested on
    // more than special cases.
    for (const std::string& fen : randomGamePositions(8, 80, 38)) fens.push_back(fen);
    EngineState& e = testEngine();
    // Collected over the whole list of positions and checked once at the end.
    bool counted[WEIGHT_COUNT] = {};
    for (const std::string& fen : fens) {
        Position& pos = setPosition(fen.c_str());
        pawnTableClear(e.pawns);
        // The cold pass has to come first: it stores the pawn entry that the warm pass then finds.
        // The counts must be complete in both, even when the pawn structure comes out of the
        // table.
        for (bool warm : {false, true}) {
            EvalTrace t{};
            int score = evaluateTraced(pos, e.pawns, EvalParams{}, t);
            // Only the warm pass is held to a hit. A miss cannot be demanded of the cold pass,
            // because a position without pawns matches the cleared entry 0.
            if (warm) {
                ASSERT_TRUE(t.pawnHit) << fen;
            }
            ASSERT_EQ(score, evaluate(pos, e.pawns, EvalParams{})) << fen;
            Score sum;
            // These sums are white minus black whoever is to move, and no phase blend is applied.
            // Without a division there is no rounding, so the comparison below can be exact.
            for (int term = 0; term < TERM_COUNT; ++term)
                sum += Score{t.opening[term][WHITE] - t.opening[term][BLACK],
                             t.endgame[term][WHITE] - t.endgame[term][BLACK]};
            Score linear;
            for (int w = 0; w < WEIGHT_COUNT; ++w) {
                linear += weightValue[w] * t.weightCount[w];
                counted[w] |= t.weightCount[w] != 0;
            }
            Score nonlinear;
            for (const Score& part : t.nonlinear) nonlinear += part;
            EXPECT_EQ(linear.opening, sum.opening - nonlinear.opening) << fen << " warm " << warm;
            EXPECT_EQ(linear.endgame, sum.endgame - nonlinear.endgame) << fen << " warm " << warm;
        }
    }
    // A weight that no position uses fails here by name. Adding a weight therefore means adding a
    // position that counts it, if the list has none.
    for (int w = 0; w < WEIGHT_COUNT; ++w) EXPECT_TRUE(counted[w]) << weightName[w];
}

// Each trapped or blocked piece costs its side 60 in the opening and nothing in the endgame. A
// rook pays when its own king shuts it in at the corner, as with Kg1 and Rh1 but not Kg1 and Rf1.
// A bishop on a6 pays with an enemy pawn on b5, but not on b4. A d- or e-pawn on its first square
// pays when a piece of either colour stands in front of it, so two such pawns make -120.
TEST(Evaluate, TrappedAndBlockedPieces) {
    struct Case {
        const char* fen;
        int white, black;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/5RK1 w - - 0 1", 0, 0},
        {"4k3/8/8/8/8/8/8/6KR w - - 0 1", -60, 0},
        {"4k3/8/8/8/8/8/7R/5K2 w - - 0 1", -60, 0},
        {"4k3/8/8/8/8/8/8/RK6 w - - 0 1", -60, 0},
        {"4k3/8/8/8/8/8/R7/2K5 w - - 0 1", -60, 0},
        {"4k3/8/8/8/8/8/8/1KR5 w - - 0 1", 0, 0},
        {"4k3/8/8/8/8/8/8/R1K4R w - - 0 1", -60, 0},
        {"4k3/8/8/8/8/8/8/2K4R w - - 0 1", 0, 0},
        {"rk6/8/8/8/8/8/8/4K3 w - - 0 1", 0, -60},
        {"2k5/r7/8/8/8/8/8/4K3 w - - 0 1", 0, -60},
        {"6k1/7r/8/8/8/8/8/4K3 w - - 0 1", 0, -60},
        {"5kr1/8/8/8/8/8/8/4K3 w - - 0 1", 0, -60},
        {"4k3/8/B7/1p6/8/8/8/4K3 w - - 0 1", -60, 0},
        {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", -60, 0},
        {"4k3/8/B7/8/1p6/8/8/4K3 w - - 0 1", 0, 0},
        {"4k3/7B/6p1/8/8/8/8/4K3 w - - 0 1", -60, 0},
        {"4k3/8/7B/6p1/8/8/8/4K3 w - - 0 1", -60, 0},
        {"4k3/8/8/8/1P6/b7/8/4K3 w - - 0 1", 0, -60},
        {"4k3/8/8/8/8/1P6/b7/4K3 w - - 0 1", 0, -60},
        {"4k3/8/8/8/6P1/7b/8/4K3 w - - 0 1", 0, -60},
        {"4k3/8/8/8/8/6P1/7b/4K3 w - - 0 1", 0, -60},
        {"4k3/8/8/8/8/3n4/3P4/4K3 w - - 0 1", -60, 0},
        {"4k3/8/8/8/8/3NB3/3PP3/4K3 w - - 0 1", -120, 0},
        {"4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", 0, 0},
        {"7k/3pp3/3N4/8/8/8/8/4K3 w - - 0 1", 0, -60},
        {"4k3/3pp3/3nQ3/8/8/8/8/4K3 b - - 0 1", 0, -120},
    };
    for (const Case& c : cases) {
        Traced t = traced(c.fen);
        EXPECT_EQ(t.trace.opening[TERM_TRAPPED][WHITE], c.white) << c.fen;
        EXPECT_EQ(t.trace.opening[TERM_TRAPPED][BLACK], c.black) << c.fen;
        EXPECT_EQ(t.trace.endgame[TERM_TRAPPED][WHITE], 0) << c.fen;
        EXPECT_EQ(t.trace.endgame[TERM_TRAPPED][BLACK], 0) << c.fen;
    }
}

// A square is worth 10. The numbers fit a zone of the c- to f-files on each side's second to
// fourth ranks, without own pawns and squares hit by enemy pawns. In the last case white has 12
// squares less c3 and e3, so 100, and black has 12 plus d5 and d6 again, so 140.
TEST(Evaluate, SpaceBehindThePawns) {
    struct Case {
        const char* fen;
        int white, black;
    } cases[] = {
        // Eight safe squares on ranks 3 and 4, none behind a pawn.
        {"startpos", 80, 80},
        // d4 and e4 free d2 and e2, and d2, d3, e2, e3 count twice; black loses rank 5.
        {"rnbqkbnr/pppppppp/8/8/3PP3/8/PPP2PPP/RNBQKBNR b KQkq - 0 1", 120, 40},
        // A black pawn on d4 takes c3 and e3 from white; d5 and d6 behind it count twice.
        {"4k3/8/8/8/3p4/8/8/4K3 w - - 0 1", 100, 140},
    };
    for (const Case& c : cases) {
        Traced t = traced(c.fen);
        EXPECT_EQ(t.trace.opening[TERM_SPACE][WHITE], c.white) << c.fen;
        EXPECT_EQ(t.trace.opening[TERM_SPACE][BLACK], c.black) << c.fen;
    }
}

// The halving: O and E are the side to move's opening and endgame differences.
int blend(const Traced& t, int side, bool halveOpening, bool halveEndgame) {
    int o[2] = {}, e[2] = {};
    for (int i = 0; i < TERM_COUNT; ++i)
        for (int c = 0; c < 2; ++c) {
            o[c] += t.trace.opening[i][c];
            e[c] += t.trace.endgame[i][c];
        }
    int dO = o[side] - o[side ^ 1], dE = e[side] - e[side ^ 1];
    // Each difference is halved before the blend, and the halving truncates toward zero: -25
    // becomes -12. Halving the blended score instead could round differently.
    if (halveOpening) dO /= 2;
    if (halveEndgame) dE /= 2;
    int p = t.trace.phase;
    return (dO * p + dE * (24 - p)) / 24;
}

// Four pawns against three with a bishop each qualify by their counts, which say nothing about
// square colours. The endgame is then halved in any case, the opening only if the bishops stand on
// different colours, which is why the f8 bishop leaves the opening whole.
TEST(Evaluate, OppositeBishopsDragTowardsADraw) {
    struct Case {
        const char* fen;
        bool halveOpening, halveEndgame;
    } cases[] = {
        // c1 is dark, c8 light, f8 dark.
        {"2b1k3/5ppp/8/8/8/8/PPPP4/2B1K3 w - - 0 1", true, true},
        {"2b1k3/5ppp/8/8/8/8/PPPP4/2B1K3 b - - 0 1", true, true},
        {"4kb2/5ppp/8/8/8/8/PPPP4/2B1K3 w - - 0 1", false, true},
        // Pawn counts three apart, or a knight on the board: no scaling.
        {"2b1k3/5ppp/8/8/8/8/PPPPPP2/2B1K3 w - - 0 1", false, false},
        {"2b1k3/5ppp/8/8/8/8/PPPP4/2B1KN2 w - - 0 1", false, false},
        // Two queens go to the direct count, which never scales.
        {"3qkb2/3q1ppp/8/8/8/8/PPPP4/2BQK3 w - - 0 1", false, false},
    };
    for (const Case& c : cases) {
        Traced t = traced(c.fen);
        // Read after traced(), which has set up this position in the test engine.
        int side = testEngine().pos.side;
        EXPECT_EQ(t.score, blend(t, side, c.halveOpening, c.halveEndgame)) << c.fen;
    }
}

TEST(Evaluate, GrainClearsTheLowBits) {
    EvalParams options{};
    int negatives = 0, unaligned = 0;
    for (const std::string& fen : randomGamePositions(6, 60, 7)) {
        options.grainBits = 0;
        int fine = evalFen(fen.c_str(), options);
        options.grainBits = 2;
        int coarse = evalFen(fen.c_str(), options);
        // Floor to a multiple of 4: 37 gives 36, -37 gives -40.
        int expected = fine >= 0 ? fine / 4 * 4 : -((-fine + 3) / 4 * 4);
        ASSERT_EQ(coarse, expected) << fen;
        negatives += fine < 0;
        unaligned += fine % 4 != 0;
    }
    // Truncation and floor differ only for negative scores that are not multiples of 4, so the
    // sample has to hold enough negative and enough unaligned scores to mean something.
    EXPECT_GT(negatives, 10);
    EXPECT_GT(unaligned, 10);
}

TEST(Evaluate, OutOfRangeOptionsStaySound) {
    EvalParams options{};
    const char* fen = "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1";
    options.grainBits = -3;
    // A negative grain has to act like no grain at all.
    EXPECT_EQ(evalFen(fen, options), evalFen(fen));
    options.grainBits = 31;
    int coarse = evalFen(fen, options);
    // A grain of 31 would wipe out almost the whole score or overflow if taken literally. The test
    // asks only for a multiple of 256, that is, at least eight cleared low bits.
    EXPECT_EQ(coarse % 256, 0);
    options = EvalParams{};
    // This is close to the largest 32-bit int, so even a small multiplier would overflow unless
    // the evaluation limits the weight or the product.
    options.kingAttackWeight = 2000000000;
    // Two white attackers on the black king: the danger penalty is live.
    int huge = evalFen("r5k1/5ppp/7N/8/8/6Q1/5PPP/6K1 b - - 0 1", options);
    EXPECT_GT(huge, -MATE_BOUND);
    EXPECT_LT(huge, MATE_BOUND);
}

TEST(Evaluate, HugeMaterialStaysOutsideTheMateRange) {
    // Eleven queens are worth 11 * 975 = 10725 in material alone. The score must stay large
    // without reaching MATE_BOUND, from where on a score stands for a mate. The second position
    // has sixteen queens against the side to move, which tests the negative end.
    int score = evalFen("7k/8/8/8/8/8/Q1QQQQ2/QQQQQQ1K w - - 0 1");
    EXPECT_LT(score, MATE_BOUND);
    EXPECT_GT(score, 9000);
    score = evalFen("QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/K6k b - - 0 1");
    EXPECT_GT(score, -MATE_BOUND);
    EXPECT_LT(score, -9000);
}

TEST(Evaluate, MirroredPositionsScoreAlike) {
    std::vector<std::string> fens = randomGamePositions(40, 120, 2024);
    // Games may stop before 120 plies, so this guards against a run that compares only a handful
    // of positions.
    ASSERT_GT(fens.size(), 2000u);
    for (const std::string& fen : fens) {
        std::string twin = mirrorFen(fen);
        int a = evalFen(fen.c_str());
        int b = evalFen(twin.c_str());
        ASSERT_EQ(a, b) << fen << "\n" << twin;
    }
}

// Only the board field is searched, up to the first space.
bool hasPawns(const std::string& fen) {
    std::string board = fen.substr(0, fen.find(' '));
    return board.find('p') != std::string::npos || board.find('P') != std::string::npos;
}

TEST(Evaluate, PawnHashHitGivesTheSameScore) {
    EngineState& e = testEngine();
    std::vector<std::string> fens = randomGamePositions(20, 100, 99);
    PawnTable tiny;
    ASSERT_TRUE(pawnTableAllocate(tiny, 1));
    EXPECT_EQ(tiny.count, 2u);
    int checked = 0;
    for (const std::string& fen : fens) {
        // Positions without pawns are left out because their score depends on the table's history:
        // the cleared entry 0 gives them a cover of 16, a recomputed one a cover of 1.
        if (!hasPawns(fen)) continue;
        int cold = evalFen(fen.c_str());
        // evalFen has left the position in e.pos and its structure in e.pawns, so this call can
        // take the stored entry.
        int warm = evaluate(e.pos, e.pawns, EvalParams{});
        ASSERT_EQ(cold, warm) << fen;
        // Two entries: most positions find their entry taken by another structure.
        ASSERT_EQ(evaluate(e.pos, tiny, EvalParams{}), cold) << fen;
        ++checked;
    }
    EXPECT_GT(checked, 1000);
    pawnTableFree(tiny);
}

// A pawnless position reads the cleared entry 0 (cover 16) until another structure with a
// zero low key bit overwrites it; from then on it is recomputed (cover 1).
TEST(Evaluate, PawnlessPositionAndEntryZero) {
    testEngine();
    PawnTable tiny;
    // A size of 1 gives two entries, so the lowest bit of the pawn key alone picks the entry.
    ASSERT_TRUE(pawnTableAllocate(tiny, 1));
    const char* pawnless = "3qk2r/8/8/8/8/8/8/R2QK3 w - - 0 1";
    Position& pos = setPosition(pawnless);
    // The key covers pawns only. Without any it is 0, which equals the lock of a cleared entry,
    // and that is what makes the first evaluation a hit.
    ASSERT_EQ(pos.pawnHash, 0u);
    EvalTrace t{};
    evaluateTraced(pos, tiny, EvalParams{}, t);
    EXPECT_TRUE(t.pawnHit);
    // Cover costs 12 a point: 16 * 12 = 192 from the cleared entry, against 1 * 12 = 12 once the
    // cover is computed.
    EXPECT_EQ(t.opening[TERM_KING_SAFETY][WHITE], -192);
    EXPECT_EQ(t.opening[TERM_KING_SAFETY][BLACK], -192);

    // Find a structure that lands on entry 0 and evaluate it.
    const char* candidates[] = {
        "4k3/8/8/8/8/8/P7/4K3 w - - 0 1",  "4k3/8/8/8/8/8/1P6/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/2P5/4K3 w - - 0 1", "4k3/8/8/8/8/8/3P4/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "4k3/8/8/8/8/8/5P2/4K3 w - - 0 1"};
    bool overwritten = false;
    for (const char* fen : candidates) {
        Position& p = setPosition(fen);
        // An even key selects entry 0. Any of the candidates will do, and the assertion after the
        // loop reports it if none of them lands there.
        if ((p.pawnHash & 1) == 0) {
            evaluate(p, tiny, EvalParams{});
            overwritten = true;
            break;
        }
    }
    ASSERT_TRUE(overwritten);
    Position& again = setPosition(pawnless);
    EvalTrace t2{};
    evaluateTraced(again, tiny, EvalParams{}, t2);
    EXPECT_FALSE(t2.pawnHit);
    EXPECT_EQ(t2.opening[TERM_KING_SAFETY][WHITE], -12);
    // The recomputed structure is stored under key 0 again, but now with its real cover of 1, so
    // the next hit gives -12 and no longer -192.
    EXPECT_EQ(tiny.entries[0].lock, 0u);
    EXPECT_EQ(tiny.entries[0].shelter[WHITE][0], 1);
    // Now matched from then on.
    EvalTrace t3{};
    evaluateTraced(again, tiny, EvalParams{}, t3);
    EXPECT_TRUE(t3.pawnHit);
    pawnTableFree(tiny);
}

// The argument is an exponent: n gives 2^n entries, and the mask is one less. Only its low six
// bits count, so 65 acts like 1 and 74 like 10.
TEST(PawnTable, AllocateAndClear) {
    struct Case {
        uint64_t n;
        uint64_t count;
    } cases[] = {{0, 1}, {1, 2}, {16, 65536}, {65, 2}, {64 + 10, 1024}};
    for (const Case& c : cases) {
        PawnTable pt;
        ASSERT_TRUE(pawnTableAllocate(pt, c.n)) << c.n;
        EXPECT_EQ(pt.count, c.count) << c.n;
        EXPECT_EQ(pt.mask, c.count - 1) << c.n;
        // Dirties the first and the last entry, so a clear that misses either end of the table is
        // caught.
        pt.entries[pt.mask].lock = 77;
        pt.entries[0].passed = 5;
        pawnTableClear(pt);
        static const PawnEntry zero{};
        for (uint64_t i = 0; i < pt.count; ++i) {
            PawnEntry want = zero;
            // Entry 0 is the one entry that is not all zero after a clear: its cover fields hold
            // 16.
            if (i == 0) memset(want.shelter, 16, sizeof(want.shelter));
            ASSERT_EQ(memcmp(&pt.entries[i], &want, sizeof(PawnEntry)), 0) << c.n << " " << i;
        }
        pawnTableFree(pt);
        EXPECT_EQ(pt.entries, nullptr);
    }
}

// Allocation must leave the table in the same state as a clear, without a separate call.
TEST(PawnTable, FreshTableLooksCleared) {
    PawnTable pt;
    ASSERT_TRUE(pawnTableAllocate(pt, 4));
    for (int z = 0; z < 3; ++z) {
        EXPECT_EQ(pt.entries[0].shelter[WHITE][z], 16);
        EXPECT_EQ(pt.entries[0].shelter[BLACK][z], 16);
        EXPECT_EQ(pt.entries[0].storm[BLACK][z], 0);
        EXPECT_EQ(pt.entries[1].shelter[WHITE][z], 0);
    }
    // Reallocation replaces the old table.
    ASSERT_TRUE(pawnTableAllocate(pt, 2));
    EXPECT_EQ(pt.count, 4u);
    pawnTableFree(pt);
    pawnTableFree(pt);  // twice is harmless
}

TEST(PawnTable, SizeOverflowFailsCleanly) {
    // 2^59 entries of 32 bytes do not fit in 64 bits: refused before any allocation.
    for (uint64_t n : {59u, 60u, 63u}) {
        PawnTable pt;
        // Starts from a live table to show that a refused size also gives up the old one: the
        // table ends up empty and does not keep its former entries.
        ASSERT_TRUE(pawnTableAllocate(pt, 3));
        EXPECT_FALSE(pawnTableAllocate(pt, n)) << n;
        EXPECT_EQ(pt.entries, nullptr);
        EXPECT_EQ(pt.count, 0u);
        pawnTableClear(pt);  // nothing to clear, no crash
    }
}

}  // namespace

namespace {

std::string lastLine(const std::string& out) {
    size_t end = out.size();
    // Drops one trailing newline, so that "a\n20\n" yields "20" and not an empty line.
    if (end && out[end - 1] == '\n') --end;
    // The search starts before the dropped newline. The test for zero keeps end - 1 from wrapping
    // around on empty output, for which the result is an empty string.
    size_t start = out.rfind('\n', end ? end - 1 : 0);
    start = start == std::string::npos ? 0 : start + 1;
    return out.substr(start, end - start);
}

// The expected values come from evaluating the same FEN inside the test, so the tool and the
// library are held to one score.
TEST(EvalTool, LastLineIsTheScore) {
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    int expected = evalFen(fen);
    int status = -1;
    std::string plain = runTools(std::string("eval \"") + fen + "\"", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(plain, std::to_string(expected) + "\n");
    // The FEN may also come as separate words; --terms adds the table before the score.
    std::string terms = runTools(std::string("eval ") + fen + " --terms", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lastLine(terms), std::to_string(expected));
    for (const char* name : evalTermNames) EXPECT_NE(terms.find(name), std::string::npos) << name;
    EXPECT_EQ(lastLine(runTools("eval startpos")), "20");

    // --weights: a row per weight with its values and its count, then the non-linear parts.
    EvalTrace trace{};
    evaluateTraced(setPosition(fen), testEngine().pawns, EvalParams{}, trace);
    std::string weights = runTools(std::string("eval \"") + fen + "\" --weights", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lastLine(weights), std::to_string(expected));
    for (int w = 0; w < WEIGHT_COUNT; ++w) {
        char row[96];
        // The newlines at both ends make the search match a complete row, so a count of 1 cannot
        // pass for the start of 12.
        snprintf(row, sizeof(row), "\n%-32s %6d %6d %6d\n", weightName[w], weightValue[w].opening,
                 weightValue[w].endgame, trace.weightCount[w]);
        EXPECT_NE(weights.find(row), std::string::npos) << row;
    }
    for (const char* part : nonlinearPartName) EXPECT_NE(weights.find(part), std::string::npos);
}

TEST(EvalTool, BadInput) {
    int status = 0;
    runTools("eval", &status);
    // Status 2 stands for a wrong command line, status 1 for a position that was given but
    // refused, here a board of three ranks.
    EXPECT_EQ(status, 2);
    std::string out = runTools("eval \"8/8/8 w - - 0 1\"", &status);
    EXPECT_EQ(status, 1);
    // No score is printed for a position that could not be set up.
    std::string last = lastLine(out);
    char* end = nullptr;
    // strtol stops at the first character that is not part of a number. Reaching the end of a line
    // that is not empty would mean that the whole line reads as a score.
    strtol(last.c_str(), &end, 10);
    EXPECT_TRUE(last.empty() || *end != '\0') << last;
}

}  // namespace
