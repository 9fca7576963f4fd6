// Syzygy probing against the answers of Debian's fathom prober (tests/data/syzygy_cases.txt,
// written by tests/make_syzygy_cases.py), and the probe command.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "board/movetext.h"
#include "movegen/movegen.h"
#include "movegen/san.h"
#include "support.h"
#include "tb/syzygy.h"

namespace {

const std::string TABLES = CORVANTH_SOURCE_DIR "/tests/data/syzygy";

struct OracleCase {
    std::string fen, wdl;
    int dtz = 0;
    std::string lists[3];  // winning, drawing, losing moves in SAN, comma-separated
};

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<OracleCase> oracleCases() {
    std::ifstream in(CORVANTH_SOURCE_DIR "/tests/data/syzygy_cases.txt");
    std::vector<OracleCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ';')) fields.push_back(trim(field));
        while (fields.size() < 6) fields.push_back("");
        OracleCase c;
        c.fen = fields[0];
        c.wdl = fields[1];
        c.dtz = std::stoi(fields[2]);
        for (int k = 0; k < 3; ++k) c.lists[k] = fields[3 + k];
        cases.push_back(c);
    }
    return cases;
}

// The moves of a comma-separated SAN list, as the legal list's moves.
std::set<Move> movesOf(const MoveList& legal, const std::string& list) {
    std::set<Move> moves;
    std::stringstream ss(list);
    std::string san;
    while (std::getline(ss, san, ',')) {
        san = trim(san);
        if (san.empty()) continue;
        SanResult r = moveFromSan(legal, san.c_str());
        EXPECT_EQ(r.status, SanStatus::Ok) << san;
        moves.insert(r.move);
    }
    return moves;
}

// Which of the oracle's three lists an outcome falls in: 0 win, 1 draw (cursed and blessed
// too), 2 loss.
int listOf(TbWdl wdl) { return wdl == TbWdl::Win ? 0 : wdl == TbWdl::Loss ? 2 : 1; }

// The mappings of WDL files in this process, with their addresses (Linux).
std::set<std::string> mappedTables() {
    std::set<std::string> mapped;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.size() > 5 && line.compare(line.size() - 5, 5, ".rtbw") == 0) mapped.insert(line);
    return mapped;
}

class Tablebase : public ::testing::Test {
protected:
    static Tablebases tb;
    static void SetUpTestSuite() {
        testEngine();
        tbLoad(tb, TABLES);
    }
    void SetUp() override {
        if (!tbBuiltIn()) GTEST_SKIP() << "built without the prober";
    }
};
Tablebases Tablebase::tb;

TEST_F(Tablebase, LoadsEveryTableOfTheSet) {
    EXPECT_EQ(tb.tables, 35);
    EXPECT_EQ(tb.largest, 4);
    EXPECT_EQ(tb.unreadable, "");
#ifdef __linux__
    // The load maps every WDL table itself, so that the search threads' probes only read.
    std::set<std::string> names;
    for (const std::string& m : mappedTables()) names.insert(m.substr(m.rfind('/')));
    EXPECT_EQ(names.size(), 35u);
#endif
}

TEST_F(Tablebase, PositionsAndMovesAgreeWithTheOracle) {
    const std::vector<OracleCase> cases = oracleCases();
    ASSERT_GE(cases.size(), 140u);
    int withFifty = 0, withEp = 0, black = 0;
    for (const OracleCase& c : cases) {
        SCOPED_TRACE(c.fen);
        Position& pos = setPosition(c.fen.c_str());
        withFifty += pos.fifty > 0;
        withEp += pos.epSquare >= 0;
        black += pos.side == BLACK;
        TbPosition probe;
        ASSERT_TRUE(tbProbePosition(tb, pos, probe));
        EXPECT_EQ(tbWdlName(probe.wdl), c.wdl);
        EXPECT_EQ(probe.dtz, c.dtz);

        MoveList legal;
        genLegal(pos, legal);
        std::set<Move> expected[3];
        for (int k = 0; k < 3; ++k) expected[k] = movesOf(legal, c.lists[k]);
        std::set<Move> got[3];
        for (int i = 0; i < probe.count; ++i)
            got[listOf(probe.moves[i].wdl)].insert(probe.moves[i].move);
        EXPECT_EQ(probe.count, legal.count);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(got[k], expected[k]) << "list " << k;

        // The search's probe reads the WDL table alone, without the counter.
        if (pos.fifty == 0) {
            TbWdl wdl;
            ASSERT_TRUE(tbProbeWdl(tb, pos, wdl));
            EXPECT_EQ(tbWdlName(wdl), c.wdl);
        }
        // The root ranking sorts the moves into the same three outcomes.
        TbRootRanking ranking;
        ASSERT_TRUE(tbRankRoot(tb, pos, true, ranking));
        EXPECT_TRUE(ranking.byDtz);
        std::set<Move> ranked[3];
        for (int i = 0; i < ranking.ranked.count; ++i) {
            const int rank = ranking.ranked.moves[i].score;
            ranked[rank >= tbWinRank(true)    ? 0
                   : rank <= -tbWinRank(true) ? 2
                                              : 1]
                .insert(ranking.ranked.moves[i].move);
        }
        for (int k = 0; k < 3; ++k) EXPECT_EQ(ranked[k], expected[k]) << "ranked list " << k;

        // The root keeps some of the moves that keep the position's outcome, and only those.
        MoveList kept = legal;
        int score = 0;
        ASSERT_TRUE(tbFilterRoot(ranking, true, kept, score));
        const int outcome = c.wdl == "Win" ? 0 : c.wdl == "Loss" ? 2 : 1;
        EXPECT_GT(kept.count, 0);
        for (int i = 0; i < kept.count; ++i)
            EXPECT_EQ(expected[outcome].count(kept.moves[i].move), 1u)
                << moveToString(kept.moves[i].move);
        EXPECT_EQ(score, outcome == 0 ? TB_WIN_SCORE - 1 : outcome == 2 ? 1 - TB_WIN_SCORE : 0);
    }
    // The table holds what it is meant to hold.
    EXPECT_GE(withFifty, 10);
    EXPECT_GE(withEp, 6);
    EXPECT_GE(black, 70);
}

TEST_F(Tablebase, EndsOfTheGameAndPositionsTheTablesDoNotHold) {
    TbPosition probe;
    ASSERT_TRUE(
        tbProbePosition(tb, setPosition("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1"), probe));  // mated
    EXPECT_EQ(probe.wdl, TbWdl::Loss);
    EXPECT_EQ(probe.dtz, 0);
    EXPECT_EQ(probe.count, 0);
    ASSERT_TRUE(
        tbProbePosition(tb, setPosition("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1"), probe));  // stalemate
    EXPECT_EQ(probe.wdl, TbWdl::Draw);
    EXPECT_EQ(probe.count, 0);

    TbWdl wdl;
    TbRootRanking ranking;
    for (const char* fen :
         {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1",        // a castling right: the tables hold none
          "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",      // the same with two rooks
          "4k3/8/8/8/8/8/2PPP3/4K3 w - - 0 1"}) {  // five pieces
        SCOPED_TRACE(fen);
        Position& pos = setPosition(fen);
        EXPECT_FALSE(tbProbeWdl(tb, pos, wdl));
        EXPECT_FALSE(tbRankRoot(tb, pos, true, ranking));
        EXPECT_FALSE(tbProbePosition(tb, pos, probe));
    }
}

TEST_F(Tablebase, FiftyMoveRuleDecidesWhatCountsAsAWin) {
    // KRvK, 27 plies to zeroing: with 74 on the counter the win comes too late for the rule.
    Position& pos = setPosition("8/8/8/8/2k5/8/8/KR6 w - - 74 1");
    TbRootRanking with, without;
    ASSERT_TRUE(tbRankRoot(tb, pos, true, with));
    ASSERT_TRUE(tbRankRoot(tb, pos, false, without));
    int winsWith = 0, winsWithout = 0;
    for (int i = 0; i < with.ranked.count; ++i) {
        winsWith += with.ranked.moves[i].score >= tbWinRank(true);
        winsWithout += without.ranked.moves[i].score >= tbWinRank(false);
    }
    EXPECT_EQ(winsWith, 0);
    EXPECT_GT(winsWithout, 0);
}

TEST_F(Tablebase, RootKeepsTheBestOfTheMovesItMaySearch) {
    // KQvK, 11 plies to mate or capture: Qe4 is the fastest, and every win is safe this early.
    Position& pos = setPosition("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
    TbRootRanking ranking;
    ASSERT_TRUE(tbRankRoot(tb, pos, true, ranking));
    MoveList list;
    genLegal(pos, list);
    int score = 0;
    ASSERT_TRUE(tbFilterRoot(ranking, true, list, score));
    EXPECT_EQ(list.count, 17);  // the winning moves
    EXPECT_EQ(score, TB_WIN_SCORE - 1);
    // Limited by searchmoves: the best of the moves allowed, a win among them, else the draws.
    MoveList legal;
    genLegal(pos, legal);
    for (const auto& [moves, keeps, outcome] :
         {std::tuple{"b1c2 b1b3 b1e4", 1, TB_WIN_SCORE - 1}, std::tuple{"b1c2 b1b3", 2, 0}}) {
        MoveList limited;
        limited.count = 0;
        std::stringstream ss(moves);
        std::string text;
        while (ss >> text) {
            const Move m = moveFromString(legal, text.c_str());
            ASSERT_NE(m, MOVE_NONE) << text;
            limited.moves[limited.count++] = {m, 0};
        }
        ASSERT_TRUE(tbFilterRoot(ranking, true, limited, score));
        EXPECT_EQ(limited.count, keeps) << moves;
        EXPECT_EQ(score, outcome) << moves;
    }
    // With the counter at 89 only the fastest win still wins within the rule.
    Position& late = setPosition("8/8/8/8/8/2k5/8/KQ6 w - - 89 1");
    ASSERT_TRUE(tbRankRoot(tb, late, true, ranking));
    genLegal(late, list);
    ASSERT_TRUE(tbFilterRoot(ranking, true, list, score));
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(moveToString(list.moves[0].move), "b1e4");
    EXPECT_EQ(score, TB_WIN_SCORE - 1);
}

TEST(TablebaseScores, CursedWinsAreDrawsWhileTheFiftyMoveRuleCounts) {
    EXPECT_LT(tbScore(TbWdl::Win, 0, true), MATE_BOUND);  // never shown as a mate
    for (bool rule50 : {true, false}) {
        EXPECT_EQ(tbScore(TbWdl::Win, 5, rule50), TB_WIN_SCORE - 5);
        EXPECT_EQ(tbScore(TbWdl::Loss, 5, rule50), 5 - TB_WIN_SCORE);
        EXPECT_EQ(tbScore(TbWdl::Draw, 5, rule50), 0);
        EXPECT_EQ(tbScore(TbWdl::CursedWin, 5, rule50), rule50 ? 0 : TB_WIN_SCORE - 5);
        EXPECT_EQ(tbScore(TbWdl::BlessedLoss, 5, rule50), rule50 ? 0 : 5 - TB_WIN_SCORE);
    }
}

TEST_F(Tablebase, LoadingPaths) {
    Tablebases t;
    TbWdl wdl;
    for (const char* none : {"", "<empty>"}) {
        tbLoad(t, none);
        EXPECT_EQ(t.tables, 0);
        EXPECT_EQ(t.largest, 0);
        EXPECT_FALSE(tbProbeWdl(t, setPosition("8/8/8/8/8/2k5/8/KQ6 w - - 0 1"), wdl));
    }
    TempDir empty;
    tbLoad(t, empty.path);
    EXPECT_EQ(t.tables, 0);
    EXPECT_EQ(t.unreadable, "");
    const std::string missing = empty.file("missing");
    tbLoad(t, missing);
    EXPECT_EQ(t.tables, 0);
    EXPECT_EQ(t.unreadable, missing);
    // Several folders, one of them missing: the others' tables load.
    tbLoad(t, missing + tbPathSeparator() + TABLES);
    EXPECT_EQ(t.tables, 35);
    EXPECT_EQ(t.unreadable, missing);
    // The same path again keeps what is loaded.
    const std::set<std::string> before = mappedTables();
    tbLoad(t, missing + tbPathSeparator() + TABLES);
    EXPECT_EQ(t.tables, 35);
    EXPECT_EQ(t.largest, 4);
    EXPECT_EQ(mappedTables(), before);
    // Empty folders in the path are left out (the prober would read past its copy of it).
    tbLoad(t, std::string(1, tbPathSeparator()) + TABLES + tbPathSeparator() + tbPathSeparator());
    EXPECT_EQ(t.tables, 35);
    EXPECT_EQ(t.path, TABLES);
    tbLoad(t, std::string(1, tbPathSeparator()));
    EXPECT_EQ(t.tables, 0);
    EXPECT_EQ(t.path, "");
    // A folder with a part of the set: the tables there, and the tables the fixture relies on back.
    TempDir part;
    for (const char* name : {"KQvK.rtbw", "KQvK.rtbz", "KRvKP.rtbw"})
        writeFile(part.file(name), readFile(TABLES + "/" + name));
    tbLoad(t, part.path);
    EXPECT_EQ(t.tables, 2);
    EXPECT_EQ(t.largest, 4);
    EXPECT_TRUE(tbProbeWdl(t, setPosition("8/8/8/8/8/2k5/8/KQ6 w - - 0 1"), wdl));
    EXPECT_EQ(wdl, TbWdl::Win);
    EXPECT_FALSE(tbProbeWdl(t, setPosition("8/8/8/8/8/2k5/8/KR6 w - - 0 1"), wdl));
    // KRvKP without its DTZ file: the root is ranked by WDL.
    TbRootRanking ranking;
    ASSERT_TRUE(tbRankRoot(t, setPosition("8/8/8/8/8/2k5/1p6/K6R w - - 0 1"), true, ranking));
    EXPECT_FALSE(ranking.byDtz);
    tbLoad(tb, "");
    tbLoad(tb, TABLES);
    EXPECT_EQ(tb.tables, 35);
}

TEST(TablebaseTool, ProbePrintsOutcomesInMoveText) {
    if (!tbBuiltIn()) GTEST_SKIP() << "built without the prober";
    int status = -1;
    std::string out = runTools("probe '8/8/8/8/8/2k5/1p6/K7 w - - 0 1' '" + TABLES + "'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out,
              "tables 35, up to 4 pieces\nwdl Draw\ndtz 0\nmove a1b1 Draw 0\nmove a1a2 Loss 4\n");
    runTools("probe '4k3/8/8/8/8/8/2PPP3/4K3 w - - 0 1' '" + TABLES + "'", &status);
    EXPECT_EQ(status, 1);  // five pieces
    std::string errors =
        runToolsErrors("probe '8/8/8/8/8/2k5/1p6/K7 w - - 0 1' /nonexistent/tables", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("cannot read the folder /nonexistent/tables"), std::string::npos)
        << errors;
    runTools("probe", &status);
    EXPECT_EQ(status, 2);
    runTools("probe 'not a fen' '" + TABLES + "'", &status);
    EXPECT_EQ(status, 1);
}

}  // namespace
