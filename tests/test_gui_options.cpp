// The options and the command line that GUIs, bots and testing frameworks use, driven through
// the real engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval/winrate.h"
#include "support.h"

namespace {

std::vector<std::string> goAndWait(EngineProcess& p, const std::string& position,
                                   const std::string& go, int timeoutMs = 60000) {
    p.send(position);
    p.send(go);
    return p.readUntil("bestmove", timeoutMs);
}

bool hasLine(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return startsWith(l, prefix); });
}

bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(MoveOverhead, IsTimeBufferUnderItsOtherName) {
    struct Case {
        const char* set;  // the name set, or null for the defaults
        const char* value;
        const char* allotment;  // the log's line for go wtime 3000 btime 3000
    } cases[] = {
        {nullptr, "1000", "info string Time is limited: max = 61, abs = 740\n"},
        {"Move Overhead", "50", "info string Time is limited: max = 93, abs = 1120\n"},
        {"Time Buffer", "300", "info string Time is limited: max = 85, abs = 1020\n"},
    };
    for (const Case& c : cases) {
        EngineProcess p;
        if (c.set) p.send(std::string("setoption name ") + c.set + " value " + c.value);
        p.send("uci");
        std::vector<std::string> listing = p.readUntil("uciok");
        for (const char* name : {"Time Buffer", "Move Overhead"})
            EXPECT_TRUE(hasLine(listing, std::string("option name ") + name +
                                             " type spin default " + c.value + " min 0 max 10000"))
                << name << " after " << (c.set ? c.set : "nothing");
        ASSERT_FALSE(goAndWait(p, "position startpos", "go wtime 3000 btime 3000").empty());
        p.send("quit");
        p.wait();
        const std::string log = readFile(p.dir() + "/logfile.txt");
        EXPECT_NE(log.find(c.allotment), std::string::npos) << (c.set ? c.set : "defaults");
        // The log names the option that was set, and only that one.
        if (c.set) {
            const std::string other = c.set[0] == 'M' ? "Time Buffer" : "Move Overhead";
            EXPECT_NE(log.find(std::string("info string ") + c.set + " is set to value " + c.value),
                      std::string::npos);
            EXPECT_EQ(log.find("info string " + other + " is set to value " + c.value),
                      std::string::npos);
        }
    }
}

TEST(WinRate, SharesSumRiseWithTheScoreAndMirror) {
    for (int material = 0; material <= 80; material += 4) {
        WinRate previous{0, 0, 1000};
        for (int cp = -1500; cp <= 1500; cp += 10) {
            const WinRate w = winRateOfScore(cp, material);
            const WinRate mirrored = winRateOfScore(-cp, material);
            ASSERT_EQ(w.win + w.draw + w.loss, 1000) << cp << " with " << material;
            ASSERT_GE(w.draw, 0) << cp << " with " << material;
            ASSERT_GE(w.win, previous.win) << cp << " with " << material;
            ASSERT_LE(w.loss, previous.loss) << cp << " with " << material;
            // Rounding may move one per mille between the draw and a tail.
            ASSERT_NEAR(w.win, mirrored.loss, 1) << cp << " with " << material;
            previous = w;
        }
        const WinRate even = winRateOfScore(0, material);
        EXPECT_LT(even.win, 500) << material;
        EXPECT_GE(winRateOfScore(1500, material).win, 950) << material;
    }
    EXPECT_EQ(winRateOfMate(3).win, 1000);
    EXPECT_EQ(winRateOfMate(-2).loss, 1000);
    EXPECT_EQ(winRateOfMate(0).loss, 1000);
}

TEST(WinRate, MaterialCountsBothSides) {
    struct Case {
        const char* fen;
        int material;
    } cases[] = {
        {"startpos", 78},
        {"8/8/4k3/8/8/8/8/R3K3 w - - 0 1", 5},
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 18},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(materialCount(setPosition(c.fen)), c.material) << c.fen;
}

std::string field(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (startsWith(l, prefix)) return l.substr(prefix.size());
    return "";
}

// As testing frameworks run it: the totals, then the end, whether or not the input is open.
TEST(BenchCommand, PrintsTheTotalsAndExits) {
    int status = -1;
    const std::string tools = runTools("bench 5", &status);
    ASSERT_EQ(status, 0);
    const size_t at = tools.find("\nNodes searched: ");
    ASSERT_NE(at, std::string::npos) << tools;
    const std::string toolsNodes = tools.substr(at + 17, tools.find('\n', at + 1) - at - 17);
    for (bool closed : {false, true}) {
        EngineProcess p("", 0, {"bench", "5"});
        if (closed) p.closeInput();
        std::vector<std::string> lines = p.readAll(60000);
        EXPECT_EQ(p.wait(5000), 0) << (closed ? "input closed" : "input open");
        EXPECT_EQ(field(lines, "Nodes searched: "), toolsNodes);
        const std::string nps = field(lines, "Nodes/second: ");
        EXPECT_FALSE(nps.empty());
        EXPECT_EQ(nps.find_first_not_of("0123456789"), std::string::npos) << nps;
        EXPECT_FALSE(contains(lines, "by Darnquist")) << "no banner";
        EXPECT_EQ(readFile(p.dir() + "/logfile.txt"), "") << "no log";
    }
    for (const char* depth : {"0", "x", "129"}) {
        EngineProcess p("", 0, {"bench", depth});
        p.readAll(10000);
        EXPECT_EQ(p.wait(5000), 2) << depth;
    }
}

// Off, the three files hear nothing more; on again, they go on where they were.
TEST(LogFiles, TheSwitchClosesAndReopensTheThree) {
    const std::string mated = "position fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1";
    EngineProcess p;
    p.send("setoption name Log Files value false");
    p.send(mated);
    p.send("go depth 1");
    ASSERT_FALSE(p.readUntil("bestmove").empty());
    p.send("echo while off");
    p.send("isready");
    ASSERT_FALSE(p.readUntil("readyok").empty());
    const std::string log = readFile(p.dir() + "/logfile.txt");
    EXPECT_NE(log.find("info string Log Files is set to value false\n"), std::string::npos);
    EXPECT_EQ(log.find("echo while off"), std::string::npos);
    EXPECT_EQ(readFile(p.dir() + "/dumpfile.txt").find("No legal moves found!"), std::string::npos);

    p.send("setoption name Log Files value true");
    p.send(mated);
    p.send("go depth 1");
    ASSERT_FALSE(p.readUntil("bestmove").empty());
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
    const std::string after = readFile(p.dir() + "/logfile.txt");
    EXPECT_EQ(after.rfind(log, 0), 0u) << "the earlier log is kept";
    EXPECT_NE(after.find("info string Corvanth is quitting.\n"), std::string::npos);
    EXPECT_NE(readFile(p.dir() + "/dumpfile.txt").find("No legal moves found!"), std::string::npos);
}

}  // namespace
