// Strength levels for people: the levels, the choice among the best lines, the budget of a
// limited search in process, and the limited engine through UCI (options, the level's info
// string, games that replay from a seed, the commands answered while it waits).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "movegen/movegen.h"
#include "search/search.h"
#include "search/strength.h"
#include "support.h"

namespace {

// --- The levels and the choice ---

TEST(Strength, LevelsSearchMoreAndChooseTighterAsEloRises) {
    EXPECT_EQ(strengthLevel(STRENGTH_MIN_ELO - 400).elo, STRENGTH_MIN_ELO);
    EXPECT_EQ(strengthLevel(STRENGTH_MAX_ELO + 400).elo, STRENGTH_MAX_ELO);
    StrengthLevel prev = strengthLevel(STRENGTH_MIN_ELO);
    for (int elo = STRENGTH_MIN_ELO + 10; elo <= STRENGTH_MAX_ELO; elo += 10) {
        StrengthLevel l = strengthLevel(elo);
        EXPECT_GE(l.nodes, prev.nodes) << elo;
        EXPECT_LE(l.lines, prev.lines) << elo;
        EXPECT_LE(l.spread, prev.spread) << elo;
        EXPECT_LE(l.maxLoss, prev.maxLoss) << elo;
        EXPECT_GE(l.lines, 1) << elo;
        prev = l;
    }
    EXPECT_GT(strengthLevel(STRENGTH_MAX_ELO).nodes, 100 * strengthLevel(STRENGTH_MIN_ELO).nodes);
}

struct Picks {
    std::vector<int> count;  // how often each line was played
    double meanLoss = 0;
};

Picks pickMany(int elo, const std::vector<int32_t>& values, int draws = 4000) {
    StrengthLevel level = strengthLevel(elo);
    Picks p;
    p.count.assign(values.size(), 0);
    for (int k = 0; k < draws; ++k) {
        int pick = strengthChoose(level, values.data(), int(values.size()),
                                  strengthMoveSeed(12345, 0x9d39247e33776d41ULL * uint64_t(k + 1)));
        ++p.count[size_t(pick)];
        p.meanLoss += double(values[0] - values[size_t(pick)]) / draws;
    }
    return p;
}

// A line worse than the level's largest mistake is never played, whatever the seed; nor is a
// line past the level's own number of candidates.
TEST(Strength, NoLineBeyondTheLevelsLargestMistakeOrCount) {
    const std::vector<int32_t> values = {40, 20, 0, -40, -150, -350, -700, -1200};
    for (int elo : {STRENGTH_MIN_ELO, 1000, 1400, 1800, 1900, STRENGTH_MAX_ELO}) {
        StrengthLevel level = strengthLevel(elo);
        Picks p = pickMany(elo, values);
        for (size_t k = 0; k < values.size(); ++k) {
            if (values[0] - values[k] > level.maxLoss || int(k) >= level.lines) {
                EXPECT_EQ(p.count[k], 0) << "elo " << elo << " line " << k;
            }
        }
        EXPECT_GT(p.count[0], 0) << elo;
    }
}

// Larger mistakes are rarer than smaller ones, and rarer at a higher level.
TEST(Strength, MistakesShrinkAsTheLevelRises) {
    const std::vector<int32_t> values = {0, -30, -80, -150, -250, -400, -600, -900};
    double lastLoss = 1e9;
    int lastBest = -1;
    for (int elo : {STRENGTH_MIN_ELO, 1000, 1200, 1400, 1800, 1900, STRENGTH_MAX_ELO}) {
        Picks p = pickMany(elo, values);
        EXPECT_LT(p.meanLoss, lastLoss) << elo;
        EXPECT_GT(p.count[0], lastBest) << elo;
        EXPECT_LE(p.count[5] + p.count[6] + p.count[7], p.count[1] + p.count[2] + p.count[3])
            << elo;
        lastLoss = p.meanLoss;
        lastBest = p.count[0];
    }
    EXPECT_EQ(pickMany(STRENGTH_MAX_ELO, values).count[0], 4000);
}

// Mates keep their order: a level that sees a mate plays a mating line, not a quiet one.
TEST(Strength, AMateIsNotThrownAway) {
    const std::vector<int32_t> values = {INFINITE_SCORE - 5, INFINITE_SCORE - 9, 600, 500, 0};
    for (int elo : {1200, 1400, 1800}) {
        Picks p = pickMany(elo, values);
        EXPECT_EQ(p.count[2] + p.count[3] + p.count[4], 0) << elo;
    }
}

// A move's budget stays within a factor of two around the level's and spreads over it.
TEST(Strength, BudgetsVaryAroundTheLevels) {
    const StrengthLevel level = strengthLevel(1400);
    int64_t low = INT64_MAX, high = 0;
    double logSum = 0;
    const int moves = 2000;
    for (int k = 0; k < moves; ++k) {
        int64_t n =
            strengthMoveNodes(level, strengthMoveSeed(7, uint64_t(k) * 0x9e3779b97f4a7c15ULL));
        low = std::min(low, n);
        high = std::max(high, n);
        logSum += std::log(double(n) / double(level.nodes));
    }
    EXPECT_GE(low * 10, level.nodes * 7);
    EXPECT_LE(high * 10, level.nodes * 15);
    EXPECT_GT(high, low * 19 / 10);
    EXPECT_NEAR(logSum / moves, 0.0, 0.05);
}

// --- A limited search in process ---

// The first iteration always completes; then the level's budget ends the search exactly, and
// the move is one of the legal moves. The same seed gives the same move.
TEST(Strength, TheBudgetEndsALimitedSearch) {
    EngineState& e = testEngine();
    for (int elo : {STRENGTH_MIN_ELO, 1400, 1800, STRENGTH_MAX_ELO}) {
        setPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        Move first = MOVE_NONE;
        for (int run = 0; run < 2; ++run) {
            optionSet(e.options, "UCI_LimitStrength", "true");
            optionSet(e.options, "UCI_Elo", std::to_string(elo).c_str());
            engineClearHash(e);
            SearchContext& ctx = testSearch();
            optionSet(e.options, "UCI_LimitStrength", "false");
            optionSet(e.options, "UCI_Elo", "1500");
            ctx.params.gameSeed = 99;
            searchRoot(ctx);
            StrengthLevel level = strengthLevel(elo);
            if (ctx.info.iterDepth > 2) {
                EXPECT_EQ(int64_t(ctx.info.nodes),
                          strengthMoveNodes(level, strengthMoveSeed(99, ctx.pos.hash)))
                    << elo;
            }
            EXPECT_LE(int64_t(ctx.info.nodes), std::max<int64_t>(level.nodes * 3 / 2, 2000)) << elo;
            MoveList list;
            genLegal(ctx.pos, list);
            bool legal = false;
            for (int k = 0; k < list.count; ++k) legal |= list.moves[k].move == ctx.info.bestMove;
            EXPECT_TRUE(legal) << elo;
            if (run == 0)
                first = ctx.info.bestMove;
            else
                EXPECT_EQ(ctx.info.bestMove, first) << elo;
        }
    }
}

// The budget ends the iterations of an analysis or of a ponder search, not the search: it waits
// for stop or ponderhit, as after its last depth, and answers at the first that comes.
TEST(Strength, TheBudgetLeavesAWaitingSearchWaiting) {
    struct Script {
        InputEvent event;
        int waits = 0;  // polls that wait: the search's own polls look without waiting
    };
    auto poll = [](void* user, int waitMs) {
        Script& s = *static_cast<Script*>(user);
        if (waitMs == 0) return InputEvent::None;
        return ++s.waits == 3 ? s.event : InputEvent::None;
    };
    const struct {
        const char* name;
        bool infinite;
        InputEvent event;
    } cases[] = {
        {"analysis, stop", true, InputEvent::Stop},
        {"ponder, stop", false, InputEvent::Stop},
        {"ponder, ponderhit", false, InputEvent::PonderHit},
    };
    EngineState& e = testEngine();
    for (const auto& c : cases) {
        setPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        optionSet(e.options, "UCI_LimitStrength", "true");
        optionSet(e.options, "UCI_Elo", std::to_string(STRENGTH_MIN_ELO).c_str());
        SearchLimits limits;
        limits.infinite = c.infinite;
        limits.ponder = !c.infinite;
        SearchContext& ctx = testSearch(limits);
        optionSet(e.options, "UCI_LimitStrength", "false");
        optionSet(e.options, "UCI_Elo", "1500");
        Script script{c.event};
        ctx.host = SearchHost{&script, nullptr, poll};
        searchRoot(ctx);
        EXPECT_GT(ctx.info.levelNodes, 0) << c.name;
        EXPECT_EQ(script.waits, 3) << c.name;
        EXPECT_NE(ctx.info.bestMove, MOVE_NONE) << c.name;
        if (c.event == InputEvent::PonderHit)
            EXPECT_EQ(ctx.info.mode, THINKING) << c.name;
        else
            EXPECT_EQ(ctx.info.stop, STOP_SEARCH) << c.name;
    }
}

// --- Through the engine program ---

TEST(StrengthUci, OptionsFollowTheTablesOnesWithTheirDefaults) {
    std::vector<std::string> lines = runEngine("uci\nquit\n");
    std::vector<std::string> options;
    for (const std::string& l : lines)
        if (startsWith(l, "option name ")) options.push_back(l);
    ASSERT_EQ(options.size(), size_t(OPTION_COUNT));
    const auto tables = std::find(options.begin(), options.end(),
                                  "option name SyzygyProbeLimit type spin default 7 min 0 max 7");
    ASSERT_LT(tables + 3, options.end());
    const std::string range =
        "min " + std::to_string(STRENGTH_MIN_ELO) + " max " + std::to_string(STRENGTH_MAX_ELO);
    EXPECT_EQ(tables[1], "option name UCI_LimitStrength type check default false");
    EXPECT_EQ(tables[2], "option name UCI_Elo type spin default 1500 " + range);
    EXPECT_EQ(tables[3], "option name Strength Seed type spin default 0 min 0 max 2147483647");
}

std::vector<std::string> goAndWait(EngineProcess& p, const std::vector<std::string>& commands) {
    for (const std::string& c : commands) p.send(c);
    return p.readUntil("bestmove", 60000);
}

std::vector<std::string> withPrefix(const std::vector<std::string>& lines,
                                    const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& l : lines)
        if (startsWith(l, prefix)) found.push_back(l);
    return found;
}

// go names the level in force, to the GUI and the log, only when the strength is limited.
TEST(StrengthUci, GoNamesTheLevelOnlyWhenLimited) {
    struct Case {
        const char* limit;
        const char* elo;
        const char* expected;  // the info string, or "" for none
        const char* choice;    // how it chooses: among several lines, or its best alone
    } cases[] = {
        {"false", "1200", "", ""},
        {"true", "1200", "info string Limited strength: UCI_Elo 1200 (", " a move, the best of "},
        {"true", "99999", "info string Limited strength: UCI_Elo 2000 (",
         " a move, its best line, "},
    };
    for (const Case& c : cases) {
        EngineProcess p;
        std::vector<std::string> out = goAndWait(
            p, {std::string("setoption name UCI_LimitStrength value ") + c.limit,
                std::string("setoption name UCI_Elo value ") + c.elo,
                "setoption name Strength Seed value 7", "position startpos", "go depth 4"});
        ASSERT_FALSE(out.empty()) << c.limit;
        std::vector<std::string> said = withPrefix(out, "info string");
        p.send("quit");
        p.wait();
        std::string log = readFile(p.dir() + "/logfile.txt");
        if (!*c.expected) {
            EXPECT_TRUE(said.empty()) << said[0];
            EXPECT_EQ(log.find("Limited strength"), std::string::npos);
            continue;
        }
        ASSERT_EQ(said.size(), 1u) << c.elo;
        EXPECT_TRUE(startsWith(said[0], c.expected)) << said[0];
        EXPECT_NE(said[0].find(c.choice), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("seed 7)"), std::string::npos) << said[0];
        EXPECT_NE(log.find(said[0]), std::string::npos);
        size_t saidAt = 0, searchAt = 0;
        while (saidAt < out.size() && !startsWith(out[saidAt], "info string")) ++saidAt;
        while (searchAt < out.size() && !startsWith(out[searchAt], "info depth")) ++searchAt;
        EXPECT_LT(saidAt, searchAt) << "said before the search";
    }
}

// The answers of a limited engine over the positions of one game.
std::vector<std::string> playLine(const std::vector<std::string>& setup) {
    static const char* const game[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5",
                                       "a7a6", "b5a4", "g8f6", "e1g1", "f8e7"};
    EngineProcess p;
    for (const std::string& s : setup) p.send(s);
    p.send("setoption name UCI_LimitStrength value true");
    p.send("setoption name UCI_Elo value 1000");
    p.send("ucinewgame");
    std::vector<std::string> answers;
    std::string moves;
    for (const char* m : game) {
        std::vector<std::string> out = goAndWait(p, {"position startpos" + moves, "go"});
        answers.push_back(out.empty() ? "none" : out.back());
        moves += (moves.empty() ? " moves " : " ") + std::string(m);
    }
    return answers;
}

// A game replays from its seed, with one thread or two; another seed plays other moves.
TEST(StrengthUci, AGameReplaysFromItsSeed) {
    std::vector<std::string> first = playLine({"setoption name Strength Seed value 42"});
    EXPECT_EQ(playLine({"setoption name Strength Seed value 42"}), first);
    EXPECT_EQ(playLine({"setoption name Strength Seed value 42", "setoption name Threads value 2"}),
              first);
    EXPECT_NE(playLine({"setoption name Strength Seed value 43"}), first);
}

// Without a fixed seed each new game draws its own.
TEST(StrengthUci, EachNewGameDrawsASeed) {
    EngineProcess p;
    p.send("setoption name UCI_LimitStrength value true");
    std::vector<std::string> seeds;
    for (int game = 0; game < 3; ++game) {
        std::vector<std::string> said = withPrefix(
            goAndWait(p, {"ucinewgame", "position startpos", "go depth 1"}), "info string");
        ASSERT_EQ(said.size(), 1u);
        seeds.push_back(said[0].substr(said[0].find("seed ")));
    }
    EXPECT_NE(seeds[0], seeds[1]);
    EXPECT_NE(seeds[1], seeds[2]);
}

// A limited level that found its move waits for part of its time, but stop, ponderhit, quit and
// isready are answered at once, as in a full search.
TEST(StrengthUci, CommandsAreAnsweredWhileALevelWaits) {
    struct Case {
        const char* go;
        std::vector<const char*> commands;  // sent 300 ms after go, in order
        bool answers;                       // bestmove within a second of the last command
    } cases[] = {
        {"go wtime 600000 btime 600000", {"isready", "stop"}, true},
        {"go movetime 60000", {"stop"}, true},
        {"go ponder wtime 600000 btime 600000", {"stop"}, true},
        {"go ponder wtime 3000 btime 3000", {"ponderhit"}, true},
        {"go infinite", {"stop"}, true},
        {"go wtime 600000 btime 600000", {"quit"}, false},
    };
    for (const Case& c : cases) {
        EngineProcess p;
        p.send("setoption name UCI_LimitStrength value true");
        p.send("setoption name UCI_Elo value 1400");
        p.send("position startpos moves e2e4");
        p.send(c.go);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const char* command : c.commands) p.send(command);
        auto sent = std::chrono::steady_clock::now();
        if (!c.answers) {
            EXPECT_EQ(p.wait(1000), 0) << c.go;
            continue;
        }
        std::vector<std::string> out = p.readUntil("bestmove", 1000);
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent)
                .count();
        ASSERT_FALSE(out.empty()) << c.go << ": no answer within a second";
        EXPECT_LT(ms, 1000) << c.go;
        EXPECT_TRUE(startsWith(out.back(), "bestmove ")) << c.go;
        if (std::string(c.commands[0]) == "isready") {
            EXPECT_FALSE(withPrefix(out, "readyok").empty()) << c.go;
        }
    }
}

// A timed move is neither instant nor the whole allotment: the answer comes after part of it.
TEST(StrengthUci, ALevelTakesPartOfItsTime) {
    EngineProcess p;
    p.send("setoption name UCI_LimitStrength value true");
    p.send("setoption name UCI_Elo value 1000");
    p.send("position startpos");
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> out = goAndWait(p, {"go movetime 1500"});
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(out.empty());
    EXPECT_GT(ms, 300);
    EXPECT_LT(ms, 1500 + 1000);
}

}  // namespace
