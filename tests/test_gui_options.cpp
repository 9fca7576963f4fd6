// The options and the command line that GUIs, bots and testing frameworks use, driven through
// the real engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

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

}  // namespace
