// Helper threads, MultiPV and Clear Hash: in process for the thread pool and the node counts,
// through the engine program for the lines and the commands during a search.
#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "movegen/movegen.h"
#include "search/search.h"
#include "support.h"

namespace {

bool inLegalList(const Position& pos, Move m) {
    MoveList list;
    genLegal(pos, list);
    for (int k = 0; k < list.count; ++k)
        if (list.moves[k].move == m) return true;
    return false;
}

void setThreads(EngineState& e, const char* n) {
    optionSet(e.options, "Threads", n);
    engineSetThreads(e);
}

// The in-process engine with helpers; back to one thread afterwards, whatever happened.
class ThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        e.host = SearchHost{};
        optionSet(e.options, "MultiPV", "1");
    }
    void TearDown() override {
        setThreads(e, "1");
        optionSet(e.options, "MultiPV", "1");
        e.host = uciSearchHost();
    }
    EngineState& e = testEngine();
};

// Helpers started after earlier searches wait for the next one instead of joining a search
// they were never given.
TEST_F(ThreadsTest, ChangingThreadsStartsAndEndsHelpers) {
    setPosition("startpos");
    for (const char* n : {"3", "2", "2", "1", "4", "1"}) {
        setThreads(e, n);
        EXPECT_EQ(poolSize(e.pool), atoi(n) - 1) << n;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(e.pool.running, 0) << n;
        char go[] = "go depth 3";
        ASSERT_TRUE(goCommand(e, go));
        EXPECT_TRUE(inLegalList(e.pos, e.search.info.bestMove)) << n;
        EXPECT_EQ(e.pool.running, 0) << n;
    }
}

// The helpers search too: the counted nodes exceed the main thread's own, the answer is a
// legal move, and every helper is parked again once go returns.
TEST_F(ThreadsTest, GoCountsEveryThreadAndParksTheHelpers) {
    setThreads(e, "3");
    setPosition("r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4");
    char go[] = "go depth 7";
    ASSERT_TRUE(goCommand(e, go));
    SearchContext& ctx = e.search;
    EXPECT_TRUE(inLegalList(e.pos, ctx.info.bestMove));
    EXPECT_GT(poolNodes(e.pool), 0u);
    EXPECT_EQ(searchNodes(ctx), ctx.info.nodes + poolNodes(e.pool));
    EXPECT_EQ(e.pool.running, 0);
}

// Helpers search from five pieces on; with four or fewer the main thread searches alone, and the
// helpers' counts of the search before are not added to its own.
TEST_F(ThreadsTest, HelpersSearchFromFivePieces) {
    setThreads(e, "3");
    const struct {
        const char* fen;
        bool helped;
    } cases[] = {
        {"8/8/8/4k3/4p3/8/1r6/Q3K3 w - - 0 1", true},
        {"8/8/8/4k3/8/8/1r6/Q3K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1", false},
        {"1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1", true},
    };
    for (const auto& c : cases) {
        setPosition(c.fen);
        char go[] = "go depth 6";
        ASSERT_TRUE(goCommand(e, go)) << c.fen;
        EXPECT_TRUE(inLegalList(e.pos, e.search.info.bestMove)) << c.fen;
        EXPECT_EQ(poolNodes(e.pool) > 0, c.helped) << c.fen;
        EXPECT_EQ(searchNodes(e.search) > e.search.info.nodes, c.helped) << c.fen;
        EXPECT_EQ(e.pool.running, 0) << c.fen;
    }
}

// go nodes stops on the sum of all threads: the main thread alone stays well below the limit.
TEST_F(ThreadsTest, NodeLimitCountsHelpers) {
    setThreads(e, "2");
    setPosition("r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4");
    char go[] = "go nodes 200000";
    ASSERT_TRUE(goCommand(e, go));
    SearchContext& ctx = e.search;
    EXPECT_GE(searchNodes(ctx), 200000u);
    EXPECT_LT(ctx.info.nodes, 200000u);
    EXPECT_GT(poolNodes(e.pool), 0u);
}

// A helper's completed last depth is kept from the first offer only, and never when the main
// thread searches several lines (the helpers search one).
TEST(ThreadsHandOver, FirstOfferIsKept) {
    SearchPool pool;
    const Move first[] = {makeDoubleStep(E2, E4), makeDoubleStep(E7, E5), MOVE_NONE};
    const Move second[] = {makeDoubleStep(D2, D4), MOVE_NONE};
    pool.handOverAllowed = false;
    poolOfferLine(pool, 30, 12, first);
    EXPECT_FALSE(poolLineReady(pool));
    pool.handOverAllowed = true;
    poolOfferLine(pool, 30, 12, first);
    poolOfferLine(pool, -5, 9, second);
    ASSERT_TRUE(poolLineReady(pool));
    EXPECT_EQ(pool.handOverScore, 30);
    EXPECT_EQ(pool.handOverSeldepth, 12);
    EXPECT_EQ(pool.handOverPV[0], first[0]);
    EXPECT_EQ(pool.handOverPV[1], first[1]);
    EXPECT_EQ(pool.handOverPV[2], MOVE_NONE);
}

// Whichever thread completes the last depth, the answer is that line's first move and the
// ponder move its second, both playable.
TEST_F(ThreadsTest, LastDepthAnswerIsALegalLine) {
    setThreads(e, "2");
    for (const char* fen :
         {"startpos", "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4",
          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}) {
        setPosition(fen);
        char go[] = "go depth 9";
        ASSERT_TRUE(goCommand(e, go));
        const SearchInfo& si = e.search.info;
        if (si.helperLine) {
            EXPECT_EQ(si.bestMove, e.pool.handOverPV[0]) << fen;
            EXPECT_EQ(si.ponderMove, e.pool.handOverPV[1]) << fen;
        }
        ASSERT_TRUE(inLegalList(e.pos, si.bestMove)) << fen;
        if (si.ponderMove) {
            Position after = e.pos;
            UndoInfo undo;
            make(after, undo, si.bestMove);
            EXPECT_TRUE(inLegalList(after, si.ponderMove)) << fen;
        }
        EXPECT_EQ(e.pool.running, 0);
    }
}

TEST_F(ThreadsTest, ClearHashEmptiesTheTables) {
    setPosition("startpos");
    char go[] = "go depth 4";
    ASSERT_TRUE(goCommand(e, go));
    ASSERT_NE(transProbe(e.tt, e.pos.hash), nullptr);
    char press[] = "setoption name Clear Hash\n";
    ASSERT_TRUE(handleCommand(e, press));
    EXPECT_EQ(transProbe(e.tt, e.pos.hash), nullptr);
    EXPECT_EQ(transHashfull(e.tt), 0);
}

// --- Through the engine program ---

std::vector<std::string> search(EngineProcess& p, const std::vector<std::string>& setup,
                                const std::string& go) {
    for (const std::string& l : setup) p.send(l);
    p.send(go);
    return p.readUntil("bestmove", 60000);
}

TEST(ThreadsUci, NewOptionsFollowTheOriginalOnes) {
    std::vector<std::string> lines = runEngine("uci\nquit\n");
    std::vector<std::string> options;
    for (const std::string& l : lines)
        if (startsWith(l, "option name ")) options.push_back(l);
    ASSERT_EQ(options.size(), size_t(OPTION_COUNT));
    // In this order, each after every original option; later additions may follow them.
    const char* const added[] = {"option name Threads type spin default 1 min 1 max 256",
                                 "option name MultiPV type spin default 1 min 1 max 256",
                                 "option name Clear Hash type button"};
    auto previous = options.begin() + BASE_OPTION_COUNT - 1;
    for (const char* line : added) {
        auto at = std::find(options.begin(), options.end(), line);
        ASSERT_NE(at, options.end()) << line;
        EXPECT_GT(at, previous) << line;
        previous = at;
    }
}

// Each depth from 8 on prints lines multipv 1..k, best first, with different first moves; the
// answer is the first line's move. A position with fewer legal moves prints fewer lines.
TEST(ThreadsUci, MultiPvLinesPerIteration) {
    struct Case {
        const char* position;
        const char* multipv;
        size_t lines;
    } cases[] = {
        {"position startpos", "4", 4},
        {"position fen 7k/8/8/8/8/8/6PP/7K w - - 0 1", "3", 3},
        {"position fen k7/8/1K6/8/8/8/8/1R6 b - - 0 1", "4", 1},  // one legal move
    };
    for (const Case& c : cases) {
        EngineProcess p;
        std::vector<std::string> out =
            search(p, {std::string("setoption name MultiPV value ") + c.multipv, c.position},
                   "go depth 9");
        ASSERT_FALSE(out.empty()) << c.position;
        std::vector<std::string> last;  // the lines of the deepest iteration
        int lastDepth = 0;
        for (const std::string& l : out) {
            if (infoField(l, "multipv").empty()) {
                EXPECT_EQ(l.find(" pv "), std::string::npos) << l;
                continue;
            }
            int depth = std::stoi(infoField(l, "depth"));
            EXPECT_GE(depth, 8) << l;
            EXPECT_NE(l.find(" seldepth " + infoField(l, "seldepth") + " multipv "),
                      std::string::npos)
                << l;
            if (depth != lastDepth) last.clear();
            lastDepth = depth;
            last.push_back(l);
            EXPECT_EQ(infoField(l, "multipv"), std::to_string(last.size())) << l;
        }
        ASSERT_EQ(last.size(), c.lines) << c.position;
        std::set<std::string> firstMoves;
        int previous = 100000;
        for (const std::string& l : last) {
            firstMoves.insert(infoField(l, "pv"));
            int score =
                std::stoi(infoField(l, "cp").empty() ? infoField(l, "mate") : infoField(l, "cp"));
            if (!infoField(l, "cp").empty()) {
                EXPECT_LE(score, previous) << l;
                previous = score;
            }
        }
        EXPECT_EQ(firstMoves.size(), c.lines) << c.position;
        EXPECT_EQ(infoField(" " + out.back(), "bestmove"), infoField(last[0], "pv")) << c.position;
        p.send("quit");
        EXPECT_EQ(p.wait(), 0);
    }
}

// A search with helpers leaves a line offered and a depth completed; once Threads is back at 1
// neither may reach a later search: it goes through every depth from 1 and answers a move of its
// own position, not the old line.
TEST(ThreadsUci, NothingOfTheHelpersOutlivesThem) {
    // clang-format off
    struct Case {
        const char* name;
        std::vector<std::string> before;  // searched with helpers
        std::string go;
        const char* fen;  // searched next with one thread
        int depth;
    } cases[] = {
        {"DepthLimited", {"position startpos"}, "go depth 7", "5k2/8/8/8/K7/8/8/8 w - - 0 1", 20},
        {"Mate", {"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"}, "go mate 2",
         "4k3/8/8/8/8/8/3Q4/4K3 b - - 0 1", 9},
        {"AcrossANewGame", {"position startpos moves e2e4"}, "go depth 8",
         "8/8/8/4k3/8/8/8/R3K3 b - - 0 1", 10},
    };
    // clang-format on
    for (const Case& c : cases) {
        EngineProcess p;
        std::vector<std::string> setup = c.before;
        setup.insert(setup.begin(), "setoption name Threads value 3");
        for (int round = 0; round < 3; ++round)
            ASSERT_FALSE(search(p, setup, c.go).empty()) << c.name;
        std::vector<std::string> next = {"setoption name Threads value 1", "ucinewgame",
                                         std::string("position fen ") + c.fen};
        std::vector<std::string> out = search(p, next, "go depth " + std::to_string(c.depth));
        ASSERT_FALSE(out.empty()) << c.name;
        std::vector<int> headers;
        for (const std::string& l : out)
            if (startsWith(l, "info depth ") && l.find(' ', 11) == std::string::npos)
                headers.push_back(std::stoi(l.substr(11)));
        std::vector<int> every(c.depth);
        for (int d = 1; d <= c.depth; ++d) every[d - 1] = d;
        EXPECT_EQ(headers, every) << c.name;
        const std::vector<std::string> legal = legalMoveTexts(c.fen);
        const std::string best = bestMoveOf(out.back());
        EXPECT_NE(std::find(legal.begin(), legal.end(), best), legal.end())
            << c.name << ": " << best;
        p.send("quit");
        EXPECT_EQ(p.wait(), 0) << c.name;
    }
}

// With helpers running, stop, ponderhit, isready and quit keep working and no thread keeps the
// program alive after quit.
TEST(ThreadsUci, CommandsDuringAThreadedSearch) {
    EngineProcess p;
    p.send("setoption name Threads value 2");
    p.send("position startpos");
    p.send("go infinite");
    p.send("isready");
    ASSERT_FALSE(p.readUntil("readyok").empty());
    p.send("stop");
    std::vector<std::string> out = p.readUntil("bestmove");
    ASSERT_FALSE(out.empty());

    p.send("position startpos moves e2e4");
    p.send("go ponder wtime 5000 btime 5000");
    p.send("ponderhit");
    out = p.readUntil("bestmove", 20000);
    ASSERT_FALSE(out.empty());

    p.send("go infinite");
    p.send("quit");
    EXPECT_EQ(p.wait(5000), 0);
}

}  // namespace
