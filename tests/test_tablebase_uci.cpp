// The endgame tables through the engine program: the options and their answers, the root's
// choice against the fathom prober's lists, the search's probes, threads, Chess960, bench.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"
#include "tb/syzygy.h"

namespace {

const std::string TABLES = CORVANTH_SOURCE_DIR "/tests/data/syzygy";

std::string bestMove(const std::vector<std::string>& lines) {
    return lines.empty() ? "" : infoField(" " + lines.back() + " ", "bestmove");
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<std::string> search(EngineProcess& p, const std::string& position,
                                const std::string& go) {
    p.send(position);
    p.send(go);
    return p.readUntil("bestmove", 120000);
}

// The first progress line with a score; the last count of tbhits.
std::string firstScoreLine(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.find(" score ") != std::string::npos) return l;
    return "";
}

uint64_t lastTbHits(const std::vector<std::string>& lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (!infoField(*it, "tbhits").empty()) return std::stoull(infoField(*it, "tbhits"));
    return 0;
}

// Positions of one outcome from the oracle table (tests/data/syzygy_cases.txt), with a fresh
// counter.
struct Case {
    std::string fen, wdl;
};

std::vector<Case> oracle(const std::string& wdl, size_t count) {
    std::ifstream in(CORVANTH_SOURCE_DIR "/tests/data/syzygy_cases.txt");
    std::vector<Case> cases;
    std::string line;
    while (std::getline(in, line) && cases.size() < count) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string x;
        while (std::getline(ss, x, ';')) f.push_back(trim(x));
        while (f.size() < 6) f.push_back("");
        if (f[1] != wdl || f[0].find(" - 0 1") == std::string::npos) continue;
        cases.push_back({f[0], f[1]});
    }
    return cases;
}

// The moves of one outcome, as the probe command lists them (its agreement with the fathom
// prober is tested in test_tablebase.cpp).
std::set<std::string> movesWith(const std::string& fen, const std::string& outcome) {
    std::set<std::string> moves;
    std::stringstream out(runTools("probe '" + fen + "' '" + TABLES + "'"));
    std::string line;
    while (std::getline(out, line)) {
        std::stringstream ss(line);
        std::string word, move, wdl;
        if (ss >> word >> move >> wdl && word == "move" && wdl == outcome) moves.insert(move);
    }
    return moves;
}

class TablebaseUci : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tbBuiltIn()) GTEST_SKIP() << "built without the prober";
    }
};

TEST_F(TablebaseUci, OptionsFollowChess960WithTheNamesGuisKnow) {
    std::vector<std::string> lines = runEngine("uci\nquit\n");
    std::vector<std::string> options;
    for (const std::string& l : lines)
        if (startsWith(l, "option name ")) options.push_back(l);
    ASSERT_EQ(options.size(), size_t(OPTION_COUNT));
    EXPECT_EQ(options[BASE_OPTION_COUNT + 3], "option name UCI_Chess960 type check default false");
    EXPECT_EQ(options[BASE_OPTION_COUNT + 4], "option name SyzygyPath type string default <empty>");
    EXPECT_EQ(options[BASE_OPTION_COUNT + 5],
              "option name SyzygyProbeDepth type spin default 1 min 1 max 100");
    EXPECT_EQ(options[BASE_OPTION_COUNT + 6],
              "option name Syzygy50MoveRule type check default true");
    EXPECT_EQ(options[BASE_OPTION_COUNT + 7],
              "option name SyzygyProbeLimit type spin default 7 min 0 max 7");
}

TEST_F(TablebaseUci, SettingThePathAnswersWithTheTablesFound) {
    TempDir dir;
    writeFile(dir.file("not-a-folder"), "x");
    EngineProcess p;
    p.send("isready");
    ASSERT_FALSE(p.readUntil("readyok").empty());  // past the banner
    auto set = [&](const std::string& path) {
        p.send("setoption name SyzygyPath value " + path);
        p.send("isready");
        std::vector<std::string> lines = p.readUntil("readyok");
        lines.pop_back();
        return lines;
    };
    using Lines = std::vector<std::string>;
    EXPECT_EQ(set(TABLES), (Lines{"info string Found 35 tablebases"}));
    // The same path again: the same answer, the tables kept.
    EXPECT_EQ(set(TABLES), (Lines{"info string Found 35 tablebases"}));
    EXPECT_EQ(set(dir.path), (Lines{"info string Found 0 tablebases"}));
    EXPECT_EQ(set(dir.file("missing")),
              (Lines{"info string Cannot read tablebase folder " + dir.file("missing"),
                     "info string Found 0 tablebases"}));
    EXPECT_EQ(set(dir.file("not-a-folder")),
              (Lines{"info string Cannot read tablebase folder " + dir.file("not-a-folder"),
                     "info string Found 0 tablebases"}));
    // Several folders, one missing: the others' tables load.
    EXPECT_EQ(set(dir.file("missing") + ":" + TABLES),
              (Lines{"info string Cannot read tablebase folder " + dir.file("missing"),
                     "info string Found 35 tablebases"}));
    // A separator at an end names no folder.
    EXPECT_EQ(set(":" + TABLES + ":"), (Lines{"info string Found 35 tablebases"}));
    EXPECT_EQ(set(":"), (Lines{"info string Found 0 tablebases"}));
    // Emptied, quietly.
    EXPECT_EQ(set("<empty>"), Lines{});
    EXPECT_EQ(set(TABLES), (Lines{"info string Found 35 tablebases"}));
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
    // The answers are logged as well.
    EXPECT_NE(readFile(p.dir() + "/logfile.txt").find("info string Found 35 tablebases\n"),
              std::string::npos);
}

TEST_F(TablebaseUci, RootPlaysAWinningMoveOfAWonPositionAndNoLosingMoveOfADrawnOne) {
    EngineProcess p;
    p.send("setoption name SyzygyPath value " + TABLES);
    for (const Case& c : oracle("Win", 8)) {
        SCOPED_TRACE(c.fen);
        std::vector<std::string> lines = search(p, "position fen " + c.fen, "go depth 6");
        ASSERT_FALSE(lines.empty());
        const std::string move = bestMove(lines);
        EXPECT_EQ(movesWith(c.fen, "Win").count(move), 1u) << move;
        // The tables' score from the first iteration on, decisive but no mate (unless the
        // search sees one).
        const std::string first = firstScoreLine(lines);
        EXPECT_TRUE(startsWith(first, "info depth 1 ")) << first;
        const std::string mate = infoField(first, "mate");
        EXPECT_TRUE(infoField(first, "cp") == std::to_string(TB_WIN_SCORE - 1) ||
                    (!mate.empty() && mate[0] != '-'))
            << first;
        EXPECT_NE(infoField(first, "tbhits"), "") << first;
    }
    for (const Case& c : oracle("Draw", 8)) {
        SCOPED_TRACE(c.fen);
        std::vector<std::string> lines = search(p, "position fen " + c.fen, "go depth 6");
        ASSERT_FALSE(lines.empty());
        const std::string move = bestMove(lines);
        EXPECT_EQ(movesWith(c.fen, "Loss").count(move), 0u) << move;
        EXPECT_EQ(infoField(firstScoreLine(lines), "cp"), "0");
    }
}

TEST_F(TablebaseUci, SearchmovesStillRestrictsTheRoot) {
    EngineProcess p;
    p.send("setoption name SyzygyPath value " + TABLES);
    // KQvK: the two queen moves allowed both throw the win away; one of them is played.
    std::vector<std::string> lines =
        search(p, "position fen 8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "go depth 5 searchmoves b1c2 b1b3");
    ASSERT_FALSE(lines.empty());
    const std::string move = bestMove(lines);
    EXPECT_TRUE(move == "b1c2" || move == "b1b3") << move;
    EXPECT_EQ(infoField(firstScoreLine(lines), "cp"), "0");
}

// Stopped before any root move is searched, the answer is still one the tables keep: in
// these positions the move searched first without them (d3c2, b7a6) draws.
TEST_F(TablebaseUci, ASearchStoppedAtOnceAnswersAMoveTheTablesKeep) {
    const std::string pawns = "8/1K6/2P5/2k5/8/6P1/8/8 w - - 0 1";
    EngineProcess p;
    p.send("setoption name SyzygyPath value " + TABLES);
    struct {
        std::string fen;
        const char* go;
        std::set<std::string> answers;
    } cases[] = {
        {"7n/8/2P5/8/8/3K4/7k/8 w - - 0 1", "go nodes 1", {"c6c7"}},
        {pawns, "go nodes 1", movesWith(pawns, "Win")},
        // searchmoves: only the winning one of the moves allowed.
        {"7n/8/2P5/8/8/3K4/7k/8 w - - 0 1", "go nodes 1 searchmoves d3c2 d3d4 c6c7", {"c6c7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen + " " + c.go);
        const std::string move = bestMove(search(p, "position fen " + c.fen, c.go));
        EXPECT_EQ(c.answers.count(move), 1u) << move;
    }
}

TEST_F(TablebaseUci, FiftyMoveRuleOptionDecidesWhetherALateWinCounts) {
    // KBNvK, 58 plies to mate with 43 on the counter: too late for the rule.
    const std::string position = "position fen 8/8/8/4k3/8/8/8/KBN5 w - - 43 1";
    EngineProcess p;
    p.send("setoption name SyzygyPath value " + TABLES);
    EXPECT_EQ(infoField(firstScoreLine(search(p, position, "go depth 2")), "cp"), "0");
    p.send("setoption name Syzygy50MoveRule value false");
    EXPECT_EQ(infoField(firstScoreLine(search(p, position, "go depth 2")), "cp"),
              std::to_string(TB_WIN_SCORE - 1));
}

TEST_F(TablebaseUci, TheSearchProbesBelowALargerRootAndCountsItsHits) {
    // KRPvKR: five pieces, beyond the tables; the rook trade and the capture of the pawn lead into
    // them.
    const std::string position = "position fen 8/8/3k4/8/3P4/8/3r4/3RK3 w - - 0 1";
    EngineProcess p;
    std::vector<std::string> plain = search(p, position, "go depth 6");
    for (const std::string& l : plain) EXPECT_EQ(l.find("tbhits"), std::string::npos) << l;

    p.send("setoption name SyzygyPath value " + TABLES);
    std::vector<std::string> probed = search(p, position, "go depth 6");
    EXPECT_GT(lastTbHits(probed), 0u);
    // Every progress line carries the count while tables are loaded.
    for (const std::string& l : probed) {
        if (startsWith(l, "info depth ") && l.find(" seldepth ") != std::string::npos) {
            EXPECT_NE(infoField(l, "tbhits"), "") << l;
        }
    }
    // Probing needs depth left: the deepest setting probes less.
    p.send("setoption name SyzygyProbeDepth value 100");
    EXPECT_EQ(lastTbHits(search(p, position, "go depth 6")), 0u);
    p.send("setoption name SyzygyProbeDepth value 1");
    p.send("setoption name SyzygyProbeLimit value 0");  // no probes in the search
    EXPECT_EQ(lastTbHits(search(p, position, "go depth 6")), 0u);
}

TEST_F(TablebaseUci, HelperThreadsProbeAndTheirHitsCount) {
    const std::string position = "position fen 8/8/3k4/8/3P4/8/3r4/3RK3 w - - 0 1";
    EngineProcess p;
    p.send("setoption name SyzygyPath value " + TABLES);
    p.send("setoption name Threads value 2");
    std::vector<std::string> lines = search(p, position, "go depth 9");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "bestmove ")) << lines.back();
    EXPECT_GT(lastTbHits(lines), 0u);
    // A root in the tables with two threads: still a winning move.
    const std::string won = "8/8/8/8/8/2k5/8/KQ6 w - - 0 1";
    lines = search(p, "position fen " + won, "go depth 8");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(movesWith(won, "Win").count(bestMove(lines)), 1u) << lines.back();
}

TEST_F(TablebaseUci, CastlingRightsKeepAChess960RootOutOfTheTables) {
    EngineProcess p;
    p.send("setoption name SyzygyPath value " + TABLES);
    p.send("setoption name UCI_Chess960 value true");
    // The first iteration's probes are the root's: its children are left to quiescence.
    auto firstIteration = [](const std::vector<std::string>& lines) {
        for (const std::string& l : lines)
            if (startsWith(l, "info depth 1 seldepth ") && l.find(" score ") == std::string::npos)
                return l;
        return std::string();
    };
    // KRvK with the right to castle with the rook on b1: no table holds it.
    std::vector<std::string> lines =
        search(p, "position fen 4k3/8/8/8/8/8/8/1R2K3 w B - 0 1", "go depth 3");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(firstScoreLine(lines), "");  // no score from the tables
    EXPECT_EQ(infoField(firstIteration(lines), "tbhits"), "0") << firstIteration(lines);
    // Without the right the same material is probed.
    lines = search(p, "position fen 4k3/8/8/8/8/8/8/1R2K3 w - - 0 1", "go depth 3");
    EXPECT_TRUE(startsWith(firstScoreLine(lines), "info depth 1 ")) << firstScoreLine(lines);
    EXPECT_NE(infoField(firstIteration(lines), "tbhits"), "0") << firstIteration(lines);
}

TEST_F(TablebaseUci, BenchTakesATablePath) {
    int status = -1;
    std::string out = runTools("bench 6 SyzygyPath=" + TABLES, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("info string Found 35 tablebases\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Tablebase hits: "), std::string::npos) << out;
    EXPECT_EQ(runTools("bench 6").find("Tablebase hits"), std::string::npos);
}

}  // namespace
