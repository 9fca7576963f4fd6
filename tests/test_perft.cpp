// Perft against the counts kept in bench/perft.epd, and the board commands of corvanth-tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/position.h"
#include "movegen/movegen.h"
#include "support.h"

namespace {

// Counts above this are left to bench/perft.sh, which runs the whole file.
constexpr uint64_t MAX_TEST_NODES = 1000000;

struct PerftLine {
    std::string fen;
    std::vector<std::pair<int, uint64_t>> counts;  // (depth, leaves)
};

std::vector<PerftLine> readSuite() {
    std::vector<PerftLine> suite;
    std::ifstream in(std::string(CORVANTH_SOURCE_DIR) + "/bench/perft.epd");
    std::string line;
    while (std::getline(in, line)) {
        size_t semi = line.find(" ;");
        if (semi == std::string::npos) continue;
        PerftLine p{line.substr(0, semi), {}};
        std::istringstream fields(line.substr(semi + 2));
        std::string field;
        while (std::getline(fields, field, ';')) {
            int depth = 0;
            unsigned long long count = 0;
            if (sscanf(field.c_str(), " D%d %llu", &depth, &count) == 2)
                p.counts.push_back({depth, count});
        }
        suite.push_back(p);
    }
    return suite;
}

TEST(Perft, SuiteCountsAtShallowDepths) {
    const std::vector<PerftLine> suite = readSuite();
    ASSERT_GE(suite.size(), 6u);
    int run = 0;
    for (const PerftLine& p : suite) {
        ASSERT_FALSE(p.counts.empty()) << p.fen;
        Position& pos = setPosition(p.fen.c_str());
        const uint64_t key = pos.hash;
        for (auto [depth, count] : p.counts) {
            if (count > MAX_TEST_NODES) continue;
            EXPECT_EQ(perft(pos, depth), count) << p.fen << " depth " << depth;
            ++run;
        }
        EXPECT_EQ(pos.hash, key);
        EXPECT_EQ(pos.historyCount, 0);
    }
    EXPECT_GE(run, 25);
}

TEST(Tools, BoardCommands) {
    struct Case {
        const char* args;
        const char* output;
    };
    const Case cases[] = {
        {"perft startpos 3", "8902\n"},
        {"perft 'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -' 2", "2039\n"},
        {"key startpos", "key 0x463b96181691fc9c\npawnkey 0x37fc40da841e1692\n"},
        {"fen '4k3/8/8/8/4P3/8/8/4K3 b - e3 5 40'", "4k3/8/8/8/4P3/8/8/4K3 b - -\n"},
        {"see '4k3/8/3p4/4n3/3P4/8/8/4K3 w - -' d4e5", "225\n"},
    };
    for (const Case& c : cases) {
        int status = -1;
        EXPECT_EQ(runTools(std::string(c.args), &status), c.output) << c.args;
        EXPECT_EQ(status, 0) << c.args;
    }

    int status = -1;
    std::string divide = runTools("divide startpos 2", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(divide.rfind("b1a3: 20\nb1c3: 20\n", 0), 0u) << divide;
    EXPECT_NE(divide.find("\ne2e4: 20\n"), std::string::npos);
    EXPECT_EQ(divide.substr(divide.size() - 4), "400\n");

    for (const char* bad : {"perft startpos x", "perft startpos", "see startpos e2e5",
                            "fen '8/8/8/8 w - -'"}) {
        runTools(std::string(bad) + " >/dev/null 2>&1", &status);
        EXPECT_NE(status, 0) << bad;
    }
}

}  // namespace
