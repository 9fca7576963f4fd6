// The bench and epd commands of corvanth-tools.
#include <string>

#include <gtest/gtest.h>

#include "support.h"

namespace {

// Returns what follows the first occurrence of label up to the end of that line: with label "Nodes
// searched: ", the text "Nodes searched: 512\n" gives "512". An absent label gives "", the same
// result as a label with nothing after it. When no newline follows, end is npos and the count is
// larger than what remains, so substr stops at the end of the text.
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
    // std::stoull throws on an empty string, so a missing total has to end the test here, with the
    // output shown.
    ASSERT_NE(nodes, "") << a;
    EXPECT_GT(std::stoull(nodes), 0u);
    EXPECT_EQ(nodes, lineAfter(b, "Nodes searched: "));
    EXPECT_NE(lineAfter(a, "Total time (ms): "), "");
    EXPECT_NE(lineAfter(a, "Nodes/second: "), "");
    int positions = 0;
    // The search resumes one character past each hit, so every heading is counted once. The check
    // sets only a minimum, which leaves room for more positions.
    for (size_t at = a.find("Position "); at != std::string::npos; at = a.find("Position ", at + 1))
        ++positions;
    EXPECT_GE(positions, 30);
    EXPECT_EQ(a.find("info "), std::string::npos) << "search lines leak into the bench output";
    // A deeper search visits more nodes.
    EXPECT_GT(std::stoull(lineAfter(runTools("bench 5"), "Nodes searched: ")), std::stoull(nodes));
}

TEST(SearchTools, BenchRejectsBadArguments) {
    // A depth of zero, an assignment to the name Nonsense, and an option name without a value.
    // Status starts at 0, the value that fails the check, so a status that is never written cannot
    // pass.
    for (const char* args : {"bench 0", "bench 3 Nonsense=1", "bench 3 Hash"}) {
        int status = 0;
        runTools(args, &status);
        EXPECT_NE(status, 0) << args;
    }
}

TEST(SearchTools, BenchTakesOptionAssignments) {
    std::string defaults = lineAfter(runTools("bench 4"), "Nodes searched: ");
    // The inner quotes keep the option name, which contains spaces, together as one argument.
    std::string noNull =
        lineAfter(runTools("bench 4 \"Null Move Pruning=false\""), "Nodes searched: ");
    // An empty result would also differ from the default count and satisfy the next check without
    // any search having run.
    ASSERT_NE(noNull, "");
    // Equal arguments give equal node counts, as the determinism test requires, so a different
    // count can be put down to the option.
    EXPECT_NE(noNull, defaults);
}

// A directory opens as a file but cannot be read: bad input, not an empty suite solved.
TEST(SearchTools, EpdRefusesADirectory) {
    TempDir dir;
    int status = -1;
    std::string errors = runToolsErrors("epd '" + dir.path + "' --depth 1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("corvanth-tools epd: cannot read " + dir.path), std::string::npos)
        << errors;
}

TEST(SearchTools, EpdCountsBestAndAvoidMoves) {
    TempDir dir;
    // Three cases share a position where d1d8 is mate: as bm it is solved, as am it fails, and in
    // a list of two bm moves either one counts. In the fourth, a8b8 is Black's only legal move.
    // That makes three of four. The comment, the blank line and the CRLF ending must not disturb
    // the count.
    writeFile(dir.file("suite.epd"),
              "# comment line\n"
              "\n"
              "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm d1d8; id \"back rank\";\n"
              "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - am d1d8; id \"avoid the mate\";\r\n"
              "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm h2h3 d1d8; id \"either\";\n"
              "k7/8/1K6/8/8/8/8/7R b - - bm a8b8;\n");
    int status = -1;
    std::string out = runTools("epd " + dir.file("suite.epd") + " --depth 3", &status);
    // A case that is not solved leaves the exit status at 0.
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("solved 3 of 4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("failed  d1d8"), std::string::npos) << out;
    EXPECT_NE(out.find("back rank"), std::string::npos) << out;
}

// Published suites write their answers in SAN; coordinates still work.
TEST(SearchTools, EpdReadsSanAndReportsUnreadableMoves) {
    TempDir dir;
    // The moves cover a mate sign, a plain check sign on a mating move, castling, and promotion
    // with and without "=". Rd8 is mate, so the am case on it has to fail, and three of four then
    // needs the other three solved.
    writeFile(dir.file("san.epd"),
              "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id \"san mate\";\n"
              "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - am Rd8+; id \"san avoid\";\n"
              "r3k3/8/8/8/8/8/8/4K2R w Kq - am O-O; id \"castle\";\n"
              "k7/2P5/1K6/8/8/8/8/8 w - - bm c8=Q# c8R#; id \"promotion\";\n");
    int status = -1;
    std::string out = runTools("epd " + dir.file("san.epd") + " --depth 3", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("solved 3 of 4\n"), std::string::npos) << out;

    // A case with an answer that cannot be read is left out and named; the rest still run.
    writeFile(dir.file("bad.epd"),
              "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;\n"
              "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Qz9;\n"
              "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd1d8 Rh1;\n"
              "6k1/5ppp/8/8/8/8/5PPP/3r2K1 b - - bm Kh8;\n"
              "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -;\n");
    std::string errors = runToolsErrors("epd " + dir.file("bad.epd") + " --depth 2", &status);
    EXPECT_EQ(status, 1);
    for (const char* wanted :
         {"line 2: cannot read bm move 'Qz9': expected SAN",
          "line 3: bm move 'Rh1' is not legal in the position",
          "line 4: bad FEN: the side not to move (white) is in check",
          "line 5: no position with a bm or am operation", "4 lines skipped for bad input"})
        EXPECT_NE(errors.find(wanted), std::string::npos) << wanted << "\n" << errors;
    // The total counts only the cases that ran, so the four skipped lines do not show up as
    // failures.
    EXPECT_NE(runTools("epd " + dir.file("bad.epd") + " --depth 2").find("solved 1 of 1\n"),
              std::string::npos);
}

// A flag value the tool cannot use is refused with the usage line, never replaced.
TEST(SearchTools, EpdRefusesBadFlags) {
    TempDir dir;
    writeFile(dir.file("one.epd"), "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;\n");
    const std::string suite = dir.file("one.epd");
    struct Case {
        std::string args;
        const char* message;
    };
    // Messages are matched as substrings, so the shorter entries pin only how the message begins.
    // "3x" checks that a number followed by other text is not read as 3.
    const Case cases[] = {
        {"--movetime abc", "--movetime takes a whole number from 1 to 86400000, not 'abc'"},
        {"--movetime 0", "--movetime takes a whole number"},
        {"--depth -1", "--depth takes a whole number from 1 to 128, not '-1'"},
        {"--depth 3x", "--depth takes a whole number"},
        {"--depth", "--depth needs a value"},
        {"--nodes 5", "unknown flag --nodes"},
        {"--depth 2 other.epd", "unexpected argument other.epd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        int status = -1;
        std::string errors = runToolsErrors("epd " + suite + " " + c.args, &status);
        // Status 2 marks a wrong command line, while an unreadable suite or a bad line in it gives
        // 1.
        EXPECT_EQ(status, 2);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_NE(errors.find("usage: corvanth-tools epd FILE"), std::string::npos) << errors;
    }
    int status = -1;
    runToolsErrors("epd", &status);
    EXPECT_EQ(status, 2);
}

TEST(SearchTools, EpdMissingFileFails) {
    int status = 0;
    runTools("epd no-such-suite.epd --depth 2", &status);
    EXPECT_NE(status, 0);
}

}  // namespace
