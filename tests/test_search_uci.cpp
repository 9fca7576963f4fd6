// The search seen through the real engine: progress lines, scores, limits and the wait.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

// Sets the position before go, since go searches the position last set, and collects the output
// through the bestmove line, which callers read as back(). They test for an empty result first,
// because back() on an empty vector is undefined.
std::vector<std::string> goAndWait(EngineProcess& p, const std::string& position,
                                   const std::string& go, int timeoutMs = 60000) {
    p.send(position);
    p.send(go);
    return p.readUntil("bestmove", timeoutMs);
}

// Scans from the end, so of several matching progress lines the one from the latest iteration is
// returned. "" means no line matched, and some tests use that to check that a text is absent.
std::string lastWith(const std::vector<std::string>& lines, const std::string& text) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->find(text) != std::string::npos) return *it;
    return "";
}

TEST(SearchUci, GoDepthFiveOutputShape) {
    EngineProcess p;
    p.send("isready");
    // The loop below fails on any line it does not recognise, so output from before the search is
    // read off here first.
    ASSERT_FALSE(p.readUntil("readyok").empty());
    std::vector<std::string> lines = goAndWait(p, "position startpos", "go depth 5");
    ASSERT_FALSE(lines.empty());
    // Each iteration prints a bare "info depth N" when it starts and a line with seldepth when it
    // ends. When "info depth 3" arrives, iteration is 2, so ends must be 2 as well.
    int iteration = 0, ends = 0;
    for (const std::string& l : lines) {
        if (startsWith(l, "bestmove")) break;
        // The start line is compared whole and the end line by prefix, because the end line begins
        // with the same words.
        if (l == "info depth " + std::to_string(iteration + 1)) {
            EXPECT_EQ(ends, iteration) << "an iteration started before the last one ended";
            ++iteration;
        } else if (startsWith(l, "info depth " + std::to_string(iteration) + " seldepth ")) {
            ++ends;
            EXPECT_NE(infoField(l, "time"), "") << l;
            EXPECT_NE(infoField(l, "nodes"), "") << l;
            EXPECT_NE(infoField(l, "hashfull"), "") << l;
            EXPECT_EQ(l.find(" pv "), std::string::npos) << "no PV line before depth 8: " << l;
            EXPECT_EQ(l.find("score"), std::string::npos) << l;
        } else {
            ADD_FAILURE() << "unexpected line: " << l;
        }
    }
    EXPECT_EQ(iteration, 5);
    EXPECT_EQ(ends, 5);
    const std::string& best = lines.back();
    EXPECT_TRUE(startsWith(best, "bestmove ")) << best;
    EXPECT_NE(best.find(" ponder "), std::string::npos) << best;
    std::string empty;
    // One empty line follows bestmove.
    ASSERT_TRUE(p.readLine(empty));
    EXPECT_EQ(empty, "");
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
}

TEST(SearchUci, MateScoresFromDepthEight) {
    // Scores are from the side to move: Black, to move in the last position, has only a8b8 and is
    // then mated, hence -1. The trailing space keeps "mate 1 " from matching a longer number such
    // as 10.
    struct Case {
        const char* fen;
        const char* score;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "score mate 1 "},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", "score mate 2 "},
        {"k7/8/1K6/8/8/8/8/7R b - - 0 1", "score mate -1 "},
    };
    EngineProcess p;
    for (const Case& c : cases) {
        std::vector<std::string> lines =
            goAndWait(p, std::string("position fen ") + c.fen, "go depth 8");
        ASSERT_FALSE(lines.empty()) << c.fen;
        std::string pvLine = lastWith(lines, " pv ");
        ASSERT_NE(pvLine, "") << c.fen;
        EXPECT_TRUE(startsWith(pvLine, "info depth 8 seldepth ")) << pvLine;
        EXPECT_NE(pvLine.find(c.score), std::string::npos) << pvLine;
    }
    p.send("quit");
}

TEST(SearchUci, NoLegalMoveAtTheRoot) {
    // The first position is stalemate, as the queen on b6 covers a7, b7 and b8 but not a8. The
    // second is checkmate, with the queen on b7 guarded by its king. Both must give the same
    // answer.
    for (const char* fen : {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1"}) {
        EngineProcess p;
        p.send(std::string("position fen ") + fen);
        p.send("go depth 4");
        std::vector<std::string> lines = p.readUntil("info string No legal move found.");
        ASSERT_FALSE(lines.empty()) << fen;
        EXPECT_EQ(lines.back(), "info string No legal move found. Start a new game.");
        std::string answer;
        ASSERT_TRUE(p.readLine(answer)) << fen;
        EXPECT_EQ(answer, "bestmove 0000") << fen;
        // Two wordings are in play: "No legal move found." goes to the GUI, while "No legal moves
        // found!" belongs only in the two files checked below.
        for (const std::string& l : lines)
            EXPECT_EQ(l.find("No legal moves found!"), std::string::npos) << "stdout: " << l;
        p.send("quit");
        // The files are read only after the engine has exited, when it can no longer be writing to
        // them.
        p.wait();
        EXPECT_NE(readFile(p.dir() + "/logfile.txt").find("info string No legal moves found!\n"),
                  std::string::npos);
        EXPECT_NE(readFile(p.dir() + "/dumpfile.txt").find("info string No legal moves found!\n"),
                  std::string::npos);
    }
}

// White's only legal move is castling with the king staying on g1: with UCI_Chess960 on it is
// written as the king taking its rook in the PV and in bestmove, and read back that way; with
// it off the file letter names no right and nothing is legal.
TEST(SearchUci, Chess960CastlingInAndOut) {
    // The bishop on h3 covers f1 and g2 and blocks the h2 pawn, the knight on d3 covers f2, and
    // the rook is shut in by its own king and pawn. That leaves castling alone.
    const std::string fen = "position fen k7/8/8/8/8/3n3b/7P/6KR w H - 0 1";
    EngineProcess p;
    p.send("uci");
    std::vector<std::string> listing = p.readUntil("uciok");
    ASSERT_GT(listing.size(), 46u);
    auto option = std::find(listing.begin(), listing.end(),
                            "option name UCI_Chess960 type check default false");
    ASSERT_NE(option, listing.end());
    // Appended after the original options, behind the other additions.
    for (const char* before :
         {"option name UCI_EngineAbout type string default Corvanth by Darnquist",
          "option name Clear Hash type button"}) {
        // Both iterators point into the same vector, so comparing them compares the order in which
        // the options were listed.
        auto at = std::find(listing.begin(), listing.end(), before);
        ASSERT_NE(at, listing.end()) << before;
        EXPECT_LT(at, option) << before;
    }

    // UCI_Chess960 is still at its default of false here, so the same position is searched first
    // without the right and then with it.
    std::vector<std::string> lines = goAndWait(p, fen, "go depth 3");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "bestmove 0000");

    p.send("setoption name UCI_Chess960 value true");
    lines = goAndWait(p, fen, "go depth 3");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "bestmove g1h1 ponder ")) << lines.back();
    // The PV too, and searchmoves reads the same text.
    lines = goAndWait(p, "position fen 1r4kr/pp4pp/8/8/8/8/PP4PP/1R4KR w HBhb - 0 1",
                      "go depth 8 searchmoves g1h1");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("bestmove g1h1", 0), 0u) << lines.back();
    EXPECT_NE(lastWith(lines, " pv g1h1"), "");

    // The castling move now comes in through the moves list, in the same king takes rook form that
    // the engine printed.
    lines = goAndWait(p, fen + " moves g1h1", "go depth 2");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines.back(), "bestmove a8")) << lines.back();
    EXPECT_EQ(lastWith(lines, "Illegal move"), "");
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
}

TEST(SearchUci, NodeLimitIsLoggedInHex) {
    EngineProcess p;
    std::vector<std::string> lines = goAndWait(p, "position startpos", "go nodes 1000");
    ASSERT_FALSE(lines.empty());
    p.send("quit");
    p.wait();
    std::string log = readFile(p.dir() + "/logfile.txt");
    // 1000 is 3e8 in hex: 3 * 256 + 14 * 16 + 8. The newline in the pattern rules out further
    // digits, so the search must stop at exactly the limit.
    EXPECT_NE(log.find("info string Aborting search: nodes spent = 3e8\n"), std::string::npos);
}

TEST(SearchUci, SearchMovesRestrictTheRoot) {
    EngineProcess p;
    std::vector<std::string> lines =
        goAndWait(p, "position startpos", "go depth 6 searchmoves a2a3 h2h3");
    ASSERT_FALSE(lines.empty());
    const std::string& best = lines.back();
    // Either move passes, since the test is about the restriction and not about which of the two
    // is better.
    EXPECT_TRUE(startsWith(best, "bestmove a2a3") || startsWith(best, "bestmove h2h3")) << best;
    p.send("quit");
}

// The same go after ucinewgame visits the same nodes and plays the same move, whether in one
// engine run or in two.
TEST(SearchUci, SameNodesAndMoveAfterNewGame) {
    const std::string position =
        "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1";
    // Limits the search by nodes, not time, so the speed of the machine cannot change the result.
    // The final node count and the bestmove line are joined into one string, so a single
    // comparison covers both.
    auto run = [&](EngineProcess& p) {
        p.send("ucinewgame");
        std::vector<std::string> lines = goAndWait(p, position, "go nodes 200000");
        std::string last = lastWith(lines, " nodes ");
        return infoField(last, "nodes") + " " + (lines.empty() ? "" : lines.back());
    };
    EngineProcess first;
    std::string a = run(first);
    // The second run follows the first in the same process, so anything ucinewgame failed to reset
    // could show up as a different count or move.
    std::string b = run(first);
    first.send("quit");
    EngineProcess second;
    std::string c = run(second);
    second.send("quit");
    // Three runs without an answer would also compare equal, so a real bestmove is required first.
    EXPECT_NE(a.find("bestmove"), std::string::npos) << a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

// Under a clock a single legal reply is searched to depth 8 and then played at once.
TEST(SearchUci, SingleReplyUnderAClockStopsAfterDepthEight) {
    EngineProcess p;
    // The king on a1 is in check from both rooks. b1 and b2 are covered, so taking the undefended
    // rook on a2 is the only legal move.
    std::vector<std::string> lines =
        goAndWait(p, "position fen 7k/8/8/8/8/8/r7/K1r5 w - - 0 1", "go wtime 300000 btime 300000");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("bestmove a1a2", 0), 0u) << lines.back();
    // The last completed iteration must be depth 8, neither earlier nor later, although the clock
    // would allow far more.
    std::string last = lastWith(lines, " seldepth ");
    EXPECT_EQ(last.rfind("info depth 8 ", 0), 0u) << last;
    p.send("quit");
}

TEST(SearchUci, AnalysisWaitsForStopAfterTheDepthLimit) {
    EngineProcess p;
    p.send("position startpos");
    p.send("go infinite depth 3");
    std::vector<std::string> lines =
        p.readUntil("info string Waiting for stop, quit, or ponderhit");
    ASSERT_FALSE(lines.empty());
    std::string line;
    // The read has to time out: for 300 ms after the depth limit is reached, the engine must print
    // nothing.
    EXPECT_FALSE(p.readLine(line, 300)) << "answered before stop: " << line;
    p.send("stop");
    lines = p.readUntil("bestmove");
    ASSERT_FALSE(lines.empty());
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
}

TEST(SearchUci, PeriodicLineShowsCurrentLine) {
    EngineProcess p;
    p.send("setoption name UCI_ShowCurrLine value true");
    p.send("position startpos");
    // An infinite search keeps running until the periodic line appears, whatever the speed of the
    // machine. It gives no bestmove by itself, so stop is sent below before the answer is read.
    p.send("go infinite");
    std::vector<std::string> lines = p.readUntil("info currline ", 20000);
    ASSERT_FALSE(lines.empty());
    const std::string& l = lines.back();
    EXPECT_NE(l.find(" time "), std::string::npos) << l;
    EXPECT_NE(l.find(" nodes "), std::string::npos) << l;
    EXPECT_NE(l.find(" nps "), std::string::npos) << l;
    p.send("stop");
    EXPECT_FALSE(p.readUntil("bestmove").empty());
    p.send("quit");
}

}  // namespace
