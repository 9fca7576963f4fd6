// The bench and epd commands of corvanth-tools.
#include <string>

#include <gtest/gtest.h>

#include "support.h"

namespace {

std::string lineAfter(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) return "";
    size_t end = text.find('\n', at);
    return text.substr(at + label.size(), end - at - label.size());
}

TEST(SearchTools, BenchIsDeterministicAndReportsTotals) {
    int status = -1;
    std::string a = runTools("bench 4", &status);
    EXPECT_EQ(status, 0);
    std::string b = runTools("bench 4");
    std::string nodes = lineAfter(a, "Nodes searched: ");
    ASSERT_NE(nodes, "") << a;
    EXPECT_GT(std::stoull(nodes), 0u);
    EXPECT_EQ(nodes, lineAfter(b, "Nodes searched: "));
    EXPECT_NE(lineAfter(a, "Total time (ms): "), "");
    EXPECT_NE(lineAfter(a, "Nodes/second: "), "");
    int positions = 0;
    for (size_t at = a.find("Position "); at != std::string::npos; at = a.find("Position ", at + 1))
        ++positions;
    EXPECT_GE(positions, 30);
    EXPECT_EQ(a.find("info "), std::string::npos) << "search lines leak into the bench output";
    // A deeper search visits more nodes.
    EXPECT_GT(std::stoull(lineAfter(runTools("bench 5"), "Nodes searched: ")), std::stoull(nodes));
}

TEST(SearchTools, BenchRejectsBadArguments) {
    for (const char* args : {"bench 0", "bench 3 Nonsense=1", "bench 3 Hash"}) {
        int status = 0;
        runTools(args, &status);
        EXPECT_NE(status, 0) << args;
    }
}

TEST(SearchTools, BenchTakesOptionAssignments) {
    std::string defaults = lineAfter(runTools("bench 4"), "Nodes searched: ");
    std::string noNull = lineAfter(runTools("bench 4 \"Null Move Pruning=false\""), "Nodes searched: ");
    ASSERT_NE(noNull, "");
    EXPECT_NE(noNull, defaults);
}

TEST(SearchTools, EpdCountsBestAndAvoidMoves) {
    TempDir dir;
    writeFile(dir.file("suite.epd"),
              "# comment line\n"
              "\n"
              "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm d1d8; id \"back rank\";\n"
              "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - am d1d8; id \"avoid the mate\";\r\n"
              "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm a2a3 d1d8; id \"either\";\n"
              "k7/8/1K6/8/8/8/8/7R b - - bm a8b8;\n");
    int status = -1;
    std::string out = runTools("epd " + dir.file("suite.epd") + " --depth 3", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("solved 3 of 4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("failed  d1d8"), std::string::npos) << out;
    EXPECT_NE(out.find("back rank"), std::string::npos) << out;
}

TEST(SearchTools, EpdMissingFileFails) {
    int status = 0;
    runTools("epd no-such-suite.epd --depth 2", &status);
    EXPECT_NE(status, 0);
}

}  // namespace
