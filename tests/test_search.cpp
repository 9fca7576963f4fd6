// The search run in-process: results of the driver, the node searches and quiescence.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/movetext.h"
#include "eval/eval.h"
#include "hash/trans.h"
#include "movegen/movegen.h"
#include "search/node.h"
#include "search/search.h"
#include "support.h"
#include "platform/output.h"

namespace {

// The context of the search under test (the test engine's one).
SearchContext& ctx() { return testEngine().search; }

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineState& e = testEngine();
        optionsInit(e.options);
        transClear(e.tt);
        pawnTableClear(e.pawns);
    }
    void TearDown() override { optionsInit(testEngine().options); }

    static void setOption(const char* name, const char* value) {
        ASSERT_TRUE(optionSet(testEngine().options, name, value)) << name;
    }

    // A fresh search state as go leaves it for "go depth N" (and "nodes M" when given).
    static SearchContext& fresh(int depth, int64_t nodes = 0) {
        SearchLimits limits;
        limits.depth = depth;
        limits.nodes = int32_t(nodes);
        return testSearch(limits);
    }

    static SearchInfo& search(const char* fen, int depth, int64_t nodes = 0) {
        setPosition(fen);
        transClear(testEngine().tt);
        pawnTableClear(testEngine().pawns);
        searchRoot(fresh(depth, nodes));
        return ctx().info;
    }

    // Prepares a node search below the driver: ply 0, a live status, clean per-ply tables.
    static SearchContext& nodeState() {
        SearchContext& c = fresh(MAX_PLY);
        c.pos.ply = 0;
        return c;
    }

    static bool isLegalMove(const Position& pos, Move m) {
        MoveList list;
        genLegal(pos, list);
        for (int k = 0; k < list.count; ++k)
            if (list.moves[k].move == m) return true;
        return false;
    }
};

const char* const MIDDLEGAME =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

TEST_F(SearchTest, BestMoveIsLegalAndPositionIsRestored) {
    const char* fens[] = {
        "startpos",
        MIDDLEGAME,
        "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",  // in check
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",                         // promotions
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    };
    for (const char* fen : fens) {
        SearchInfo& s = search(fen, 5);
        Position& pos = testEngine().pos;
        const std::string before = positionToFen(pos);
        EXPECT_TRUE(isLegalMove(pos, s.bestMove)) << fen << " " << moveToString(s.bestMove);
        EXPECT_EQ(pos.ply, 0) << fen;
        EXPECT_EQ(positionToFen(pos), before) << fen;
        if (s.ponderMove) {
            UndoInfo undo;
            make(pos, undo, s.bestMove);
            EXPECT_TRUE(isLegalMove(pos, s.ponderMove)) << fen;
            unmake(pos, undo);
        }
    }
}

// Mate scores count plies from the root: mate in n moves is 10000 - (2n - 1).
TEST_F(SearchTest, MateScores) {
    struct Case {
        const char* fen;
        int depth;
        int score;
        const char* move;  // the only move that achieves it, or nullptr
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 4, 9999, "d1d8"},  // mate in 1
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 5, 9997, nullptr},         // mate in 2
        {"k7/8/1K6/8/8/8/8/7R b - - 0 1", 4, -9998, "a8b8"},         // mated in 1
    };
    for (const Case& c : cases) {
        SearchInfo& s = search(c.fen, c.depth);
        EXPECT_EQ(s.bestScore, c.score) << c.fen;
        if (c.move) {
            EXPECT_EQ(moveToString(s.bestMove), c.move) << c.fen;
        }
    }
}

TEST_F(SearchTest, NoMoveAtTheRootLeavesNoBestMove) {
    for (const char* fen : {"k7/8/1Q6/8/8/8/8/7K b - - 0 1",      // stalemate
                            "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1"}) {  // checkmate
        SearchInfo& s = search(fen, 3);
        EXPECT_EQ(s.bestMove, MOVE_NONE) << fen;
        EXPECT_EQ(s.ponderMove, MOVE_NONE) << fen;
        EXPECT_EQ(s.nodes, 0u) << fen;
    }
}

TEST_F(SearchTest, NodeLimitStopsExactlyAtTheBudget) {
    for (int64_t budget : {1000, 5000, 30000}) {
        SearchInfo& s = search(MIDDLEGAME, MAX_PLY, budget);
        EXPECT_EQ(s.stop, STOP_SEARCH);
        EXPECT_EQ(int64_t(s.nodes), budget);
        EXPECT_TRUE(isLegalMove(testEngine().pos, s.bestMove)) << budget;
    }
}

TEST_F(SearchTest, SearchMovesRestrictTheRoot) {
    setPosition(MIDDLEGAME);
    MoveList list;
    genLegal(testEngine().pos, list);
    SearchLimits limits;
    limits.depth = 4;
    searchMovesRead(list, "a2a3 g2g3", limits.searchMoves);
    ASSERT_NE(limits.searchMoves[0], MOVE_NONE);
    testSearch(limits);
    searchRoot(ctx());
    std::string best = moveToString(ctx().info.bestMove);
    EXPECT_TRUE(best == "a2a3" || best == "g2g3") << best;
    EXPECT_EQ(ctx().info.rootMoveCount, 2);
}

// What a host is handed: the notes of the limits, then per iteration its start, its lines (the
// one-line form unnumbered, MultiPV's numbered, best first) and its end; the answer is the first
// move of the last line shown.
TEST_F(SearchTest, RecordsComeInIterationOrder) {
    struct Seen {
        std::string text;       // the records in order, one word each
        Move best = MOVE_NONE;  // the first move of the last best line
    };
    auto keep = [](void* user, const SearchReport& r) {
        Seen& s = *static_cast<Seen*>(user);
        const std::string depth = std::to_string(r.depth);
        switch (r.kind) {
        case ReportKind::Note:
            s.text +=
                "note" + std::to_string(int(r.note)) + "=" + std::to_string(r.values[0]) + " ";
            break;
        case ReportKind::IterationStart: s.text += "start" + depth + " "; break;
        case ReportKind::Line: {
            // The one-line form says each better move of a depth; one word for them all.
            const std::string word = "line" + depth + "." + std::to_string(r.multipv) + " ";
            if (r.multipv || s.text.find(word) == std::string::npos) s.text += word;
            if (r.multipv <= 1) s.best = r.pv[0];
            break;
        }
        case ReportKind::IterationEnd: s.text += "end" + depth + " "; break;
        default: s.text += "other "; break;
        }
    };
    const std::string notes = "note" + std::to_string(int(SearchNote::DepthLimit)) + "=3 note" +
                              std::to_string(int(SearchNote::StatusThinking)) + "=0 ";
    const struct {
        const char* multipv;
        const char* iterations;
    } cases[] = {
        {"1", "start1 line1.0 end1 start2 line2.0 end2 start3 line3.0 end3 "},
        {"2",
         "start1 line1.1 line1.2 end1 start2 line2.1 line2.2 end2 start3 line3.1 line3.2 end3 "},
    };
    for (const auto& c : cases) {
        setOption("MultiPV", c.multipv);
        setOption("Early Lines", "true");
        setPosition(MIDDLEGAME);
        transClear(testEngine().tt);
        EngineState& e = testEngine();
        optionsRead(e.options, e.params);
        Seen seen;
        searchStart(ctx(), e.pos, e.tt, e.pawns, nullptr, e.params,
                    SearchHost{&seen, keep, nullptr}, getTime());
        SearchLimits limits;
        limits.depth = 3;
        searchSetLimits(ctx(), limits);
        searchRoot(ctx());
        EXPECT_EQ(seen.text, notes + c.iterations) << c.multipv;
        EXPECT_NE(ctx().info.bestMove, MOVE_NONE) << c.multipv;
        EXPECT_EQ(seen.best, ctx().info.bestMove) << c.multipv;
    }
}

TEST_F(SearchTest, SameSearchTwiceGivesSameNodesAndMove) {
    for (const char* fen : {"startpos", MIDDLEGAME}) {
        SearchInfo& a = search(fen, 7);
        uint64_t nodes = a.nodes;
        Move move = a.bestMove;
        SearchInfo& b = search(fen, 7);
        EXPECT_EQ(b.nodes, nodes) << fen;
        EXPECT_EQ(b.bestMove, move) << fen;
    }
}

// Every kind of node sees a position repeated 4 plies back as a draw, game history included.
TEST_F(SearchTest, RepetitionScoresZeroInEveryNode) {
    EngineState& e = testEngine();
    Move pv[PV_SIZE];
    char line[] = "position startpos moves g1f3 g8f6 f3g1 f6g8";
    handleCommand(e, line);
    ASSERT_EQ(e.pos.fifty, 4);
    nodeState();
    EXPECT_EQ(searchPV(ctx(), -INFINITE_SCORE, INFINITE_SCORE, 4, pv), 0);
    EXPECT_EQ(searchZero(ctx(), 50, 4, pv, NODE_CUT | NODE_NULL), 0);
    EXPECT_EQ(quiesce(ctx(), -INFINITE_SCORE, INFINITE_SCORE, 0, pv), 0);

    // In check, repeated: the white king steps out and back while the rook checks again.
    char checked[] = "position fen r3k3/8/8/8/8/8/8/4K3 b - - 10 40 moves a8a1 e1f2 a1a2 f2e1 a2a1";
    handleCommand(e, checked);
    ASSERT_TRUE(inCheck(e.pos));
    nodeState();
    EXPECT_EQ(searchCheck(ctx(), 50, 4, pv, NODE_CUT | NODE_NULL), 0);
    EXPECT_EQ(quiesceCheck(ctx(), -INFINITE_SCORE, INFINITE_SCORE, 0, pv), 0);
}

// The fifty-move rule is a PV-node rule only: a zero-window node still finds the mate.
TEST_F(SearchTest, FiftyMoveRuleOnlyInPVNodes) {
    Move pv[PV_SIZE];
    setPosition("k7/1Q6/1K6/8/8/8/8/8 b - - 100 80");
    nodeState();
    EXPECT_EQ(searchPV(ctx(), -INFINITE_SCORE, INFINITE_SCORE, 3, pv), 0);
    EXPECT_EQ(searchCheck(ctx(), 0, 3, pv, NODE_CUT | NODE_NULL), -INFINITE_SCORE);

    setPosition("k7/1Q6/1K6/8/8/8/8/8 b - - 99 80");
    nodeState();
    EXPECT_EQ(searchPV(ctx(), -INFINITE_SCORE, INFINITE_SCORE, 3, pv), -INFINITE_SCORE);
}

TEST_F(SearchTest, StalemateInNodeSearches) {
    Move pv[PV_SIZE];
    setPosition("k7/8/1Q6/8/8/8/8/7K b - - 0 1");
    nodeState();
    EXPECT_EQ(searchPV(ctx(), -INFINITE_SCORE, INFINITE_SCORE, 3, pv), 0);
    setOption("Zero Pruning", "false");
    nodeState();
    EXPECT_EQ(searchZero(ctx(), 50, 3, pv, NODE_CUT | NODE_NULL), 0);
}

// A node whose loop searched nothing is mated or stalemated only when the position has no legal
// move; with moves left (a pruning rule skipped them all) it fails low at the bound it is given.
TEST_F(SearchTest, EmptyLoopScoresMateOnlyWithoutLegalMoves) {
    const int failLow = -123;
    struct Case {
        const char* fen;
        int score;
    } cases[] = {
        {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", 3 - INFINITE_SCORE},  // checkmate, by ply
        {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", 0},                    // stalemate
        {"k7/8/8/8/8/8/8/Q6K b - - 0 1", failLow},               // in check, with evasions
        {"startpos", failLow},
    };
    for (const Case& c : cases) {
        setPosition(c.fen);
        SearchContext& n = nodeState();
        n.pos.ply = 3;
        EXPECT_EQ(emptyLoopScore(n.pos, failLow), c.score) << c.fen;
        n.pos.ply = 0;
    }
}

// A zero-window node takes its result from the table when the stored bound is deep enough;
// a PV node only takes the move.
TEST_F(SearchTest, TableCutoffOnlyInZeroWindowNodes) {
    EngineState& e = testEngine();
    Move pv[PV_SIZE];
    setPosition(MIDDLEGAME);
    transNewSearch(e.tt);
    transStore(e.tt, e.pos.hash, 6, 777, INFINITE_SCORE, MOVE_NONE);
    nodeState();
    EXPECT_EQ(searchZero(ctx(), 500, 6, pv, NODE_CUT | NODE_NULL), 777);
    EXPECT_EQ(ctx().info.nodes, 1u);
    nodeState();
    EXPECT_NE(searchZero(ctx(), 500, 7, pv, NODE_CUT | NODE_NULL), 777);
    EXPECT_GT(ctx().info.nodes, 1u);
    nodeState();
    searchPV(ctx(), 400, 500, 3, pv);
    EXPECT_GT(ctx().info.nodes, 1u);
}

TEST_F(SearchTest, PlyBoundReturnsStaticEvaluation) {
    EngineState& e = testEngine();
    Move pv[PV_SIZE];
    setPosition(MIDDLEGAME);
    int eval = evaluate(e.pos, e.pawns, e.params.eval);
    nodeState();
    ctx().pos.ply = MAX_PLY - 1;
    EXPECT_EQ(searchPV(ctx(), -INFINITE_SCORE, INFINITE_SCORE, 5, pv), eval);
    EXPECT_EQ(searchZero(ctx(), eval + 1000, 5, pv, NODE_CUT | NODE_NULL), eval);
    EXPECT_EQ(quiesce(ctx(), -INFINITE_SCORE, INFINITE_SCORE, 0, pv), eval);
    ctx().pos.ply = 0;
}

TEST_F(SearchTest, HistoryCountersHalveOncePastTheLimit) {
    setPosition("startpos");
    Position& pos = testEngine().pos;
    const Move m = makeMove(G1, F3, KNIGHT, 0);
    const int index = (WHITE << 9) | (KNIGHT << 6) | F3;
    struct Case {
        uint32_t before;
        int depth;
        uint32_t after;
        uint32_t otherAfter;  // another counter that held 3
    } cases[] = {
        {16374, 3, 16383, 3},  // reaching 16383 exactly does not halve
        {16375, 3, 8192, 2},   // 16384 halves everything, rounding up
        {0, 5, 25, 3},
    };
    for (const Case& c : cases) {
        nodeState();
        ctx().heur.history[index] = c.before;
        ctx().heur.history[5] = 3;
        ctx().heur.history[6] = 1;
        updateHistoryAndKillers(ctx().heur, *plyAt(ctx(), 0), pos, m, c.depth);
        EXPECT_EQ(ctx().heur.history[index], c.after) << c.before;
        EXPECT_EQ(ctx().heur.history[5], c.otherAfter) << c.before;
        EXPECT_EQ(ctx().heur.history[6], 1u) << c.before;
    }
}

TEST_F(SearchTest, KillersKeepTheTwoNewestDistinctMoves) {
    setPosition("startpos");
    Position& pos = testEngine().pos;
    const Move a = makeMove(G1, F3, KNIGHT, 0), b = makeMove(B1, C3, KNIGHT, 0);
    nodeState();
    PlyState& ss = *plyAt(ctx(), 0);
    updateHistoryAndKillers(ctx().heur, ss, pos, a, 1);
    updateHistoryAndKillers(ctx().heur, ss, pos, b, 1);
    EXPECT_EQ(ss.killers[0], b);
    EXPECT_EQ(ss.killers[1], a);
    updateHistoryAndKillers(ctx().heur, ss, pos, b, 1);  // already first: nothing moves
    EXPECT_EQ(ss.killers[0], b);
    EXPECT_EQ(ss.killers[1], a);
}

TEST_F(SearchTest, QuiescenceCorneredBareKingIsADraw) {
    Move pv[PV_SIZE];
    struct Case {
        const char* fen;
        bool zero;
    } cases[] = {
        {"7k/8/8/8/8/8/5q2/7K w - - 0 1", true},    // g1, g2, h2 covered
        {"7k/8/8/8/8/8/P4q2/7K w - - 0 1", true},   // pawns do not count
        {"7k/8/8/8/8/5q2/8/6K1 w - - 0 1", false},  // not in a corner
        {"7k/8/8/8/8/8/4q3/7K w - - 0 1", false},   // g1 free
        {"7k/8/8/8/8/8/5q2/N6K w - - 0 1", false},  // a piece besides the king
    };
    for (const Case& c : cases) {
        setPosition(c.fen);
        nodeState();
        int v = quiesce(ctx(), -INFINITE_SCORE, INFINITE_SCORE, 0, pv);
        if (c.zero)
            EXPECT_EQ(v, 0) << c.fen;
        else
            EXPECT_LT(v, -300) << c.fen;
    }
}

TEST_F(SearchTest, QuiescenceStandPat) {
    EngineState& e = testEngine();
    Move pv[PV_SIZE];
    setPosition("startpos");
    int eval = evaluate(e.pos, e.pawns, e.params.eval);
    nodeState();
    EXPECT_EQ(quiesce(ctx(), eval - 10, eval, 0, pv), eval);
    EXPECT_EQ(ctx().info.nodes, 1u);
    nodeState();
    EXPECT_EQ(quiesce(ctx(), eval, eval + 10, 0, pv), eval);
}

// Down a rook with only a pawn to take, a zero-window node below alpha - 150 drops the pawn
// captures and fails low with score + 150.
TEST_F(SearchTest, DeltaPruningRaisesTheFloorAndDropsTargets) {
    EngineState& e = testEngine();
    Move pv[PV_SIZE];
    setPosition("r3k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    ASSERT_FALSE(inCheck(e.pos));
    int score = evaluate(e.pos, e.pawns, e.params.eval);
    int alpha = score + 200;
    nodeState();
    EXPECT_EQ(quiesce(ctx(), alpha, alpha + 1, 0, pv), score + 150);
    EXPECT_EQ(pv[0], MOVE_NONE);

    setOption("Delta Pruning", "false");
    nodeState();
    quiesce(ctx(), alpha, alpha + 1, 0, pv);
    EXPECT_GT(ctx().info.nodes, 1u);

    setOption("Delta Pruning", "true");
    nodeState();
    quiesce(ctx(), alpha, alpha + 2, 0, pv);  // open window: solid, no pruning
    EXPECT_GT(ctx().info.nodes, 1u);
}

TEST_F(SearchTest, QuiescenceCheckmateScoresByPly) {
    Move pv[PV_SIZE];
    setPosition("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1");
    nodeState();
    ctx().pos.ply = 5;
    EXPECT_EQ(quiesceCheck(ctx(), -INFINITE_SCORE, INFINITE_SCORE, -8, pv), 5 - INFINITE_SCORE);
    ctx().pos.ply = 0;
}

// With the default margins a depth-3 zero-window node far below beta searches only the
// futility list and returns at least eval + 200.
TEST_F(SearchTest, FutilityFloorInZeroWindowNodes) {
    EngineState& e = testEngine();
    Move pv[PV_SIZE];
    setPosition("startpos");
    int eval = evaluate(e.pos, e.pawns, e.params.eval);
    int beta = eval + 600;
    nodeState();
    int v = searchZero(ctx(), beta, 3, pv, NODE_NULL);
    EXPECT_GE(v, eval + 200);
    EXPECT_LT(v, beta);
    uint64_t pruned = ctx().info.nodes;
    setOption("Zero Pruning", "false");
    transClear(e.tt);
    nodeState();
    searchZero(ctx(), beta, 3, pv, NODE_NULL);
    EXPECT_GT(ctx().info.nodes, pruned);
}

// Each selective rule switched away from its default changes the tree at a fixed depth.
// Internal deepening needs PV nodes without a hash move, which the table otherwise supplies.
TEST_F(SearchTest, EachSelectiveOptionChangesTheTree) {
    const char* const sicilian = "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5";
    struct Case {
        const char* name;
        const char* value;
        const char* fen = MIDDLEGAME;
        int depth = 8;
        const char* tableSetting = "true";
    } cases[] = {
        {"Null Move Pruning", "false"},
        {"Null Move Verification", "false"},
        {"Null Move Fail High", "false"},
        {"Null Threat", "false"},
        {"Internal Iterative Deepening", "false", sicilian, 7, "false"},
        {"Internal Iterative Deepening Solid", "false", sicilian, 7, "false"},
        {"Internal Iterative Deepening Depth", "3", sicilian, 7, "false"},
        {"Selectivity", "true"},
        {"Zero Pruning", "false"},
        {"Speculation", "false"},
        {"Speculation Aggressive", "true"},
        {"Extended Speculation", "false"},
        {"Speculation PV", "false"},
        {"Extended Speculation PV", "true"},
        {"Zero Recapture Extension", "true"},
        {"Delta Pruning", "false"},
        {"Delta Pruning Solid", "false"},
        {"Quiescence Check Depth", "1"},
        {"Transposition Table", "false"},
    };
    std::map<std::string, uint64_t> baseline;  // one default search per set-up
    for (const Case& c : cases) {
        optionsInit(testEngine().options);
        setOption("Transposition Table", c.tableSetting);
        std::string key = std::string(c.fen) + " " + std::to_string(c.depth) + c.tableSetting;
        if (!baseline.count(key)) baseline[key] = search(c.fen, c.depth).nodes;
        const uint64_t baseNodes = baseline[key];
        setOption(c.name, c.value);
        SearchInfo& s = search(c.fen, c.depth);
        EXPECT_NE(s.nodes, baseNodes) << c.name << " = " << c.value;
        EXPECT_TRUE(isLegalMove(testEngine().pos, s.bestMove)) << c.name;
    }
}

// A shallow internal search may run below depth 1; no table depth may wrap around, and none
// may exceed the depth of the search (extensions keep, never add, depth).
TEST_F(SearchTest, ShallowInternalDeepeningStoresNoNegativeDepth) {
    EngineState& e = testEngine();
    Move pv[PV_SIZE];
    for (const char* iid : {"1", "2"}) {
        setOption("Internal Iterative Deepening Depth", iid);
        setPosition(MIDDLEGAME);
        transClear(e.tt);
        nodeState();
        int v = searchPV(ctx(), -INFINITE_SCORE, INFINITE_SCORE, 4, pv);
        EXPECT_GT(v, -MATE_BOUND);
        EXPECT_TRUE(isLegalMove(e.pos, pv[0]));
        int deepest = 0, entries = 0;
        for (uint64_t k = 0; k < e.tt.ttCount; ++k) {
            const TransEntry& t = e.tt.ttTable[k];
            if (!entryLock(t) && !t.moveAge) continue;
            ++entries;
            for (int d : {int(t.depth), int(t.moveDepth), int(t.upperDepth), int(t.lowerDepth)})
                deepest = d > deepest ? d : deepest;
        }
        EXPECT_GT(entries, 0);
        EXPECT_LE(deepest, 4) << "Internal Iterative Deepening Depth " << iid;
    }
}

}  // namespace
