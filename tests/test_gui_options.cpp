// The options and the command line that GUIs, bots and testing frameworks use, driven through
// the real engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval/winrate.h"
#include "support.h"

namespace {

// The wait ends at the line with "bestmove", which callers read as the last element. An empty
// result means that the wait failed, so callers that use back() check for it first.
std::vector<std::string> goAndWait(EngineProcess& p, const std::string& position,
                                   const std::string& go, int timeoutMs = 60000) {
    p.send(position);
    p.send(go);
    return p.readUntil("bestmove", timeoutMs);
}

// Matches at the start of a line, while contains() below accepts the text at any place in it.
bool hasLine(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return startsWith(l, prefix); });
}

bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The three numbers after "wdl", or an empty vector.
std::vector<int> wdlOf(const std::string& line) {
    // The spaces on both sides keep the word whole, and the scan below starts at this match, so
    // earlier numbers on the line cannot be taken for shares.
    size_t at = line.find(" wdl ");
    if (at == std::string::npos) return {};
    int w = 0, d = 0, l = 0;
    // Fewer than three numbers also gives an empty vector, so a truncated field fails the caller's
    // size check instead of passing with zeros.
    if (sscanf(line.c_str() + at, " wdl %d %d %d", &w, &d, &l) != 3) return {};
    return {w, d, l};
}

// Either name must change one shared value. Each case starts a new engine, so a setting from one
// case cannot leak into the next. The value is checked in the option listing, in the time
// allotment and in the log: a reserve of 50 allows max 93, 300 allows 85 and 1000 allows 61.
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
        // The setting goes first because the listing is expected to show the current value as the
        // default, under both names whichever one was set.
        p.send("uci");
        std::vector<std::string> listing = p.readUntil("uciok");
        for (const char* name : {"Time Buffer", "Move Overhead"})
            EXPECT_TRUE(hasLine(listing, std::string("option name ") + name +
                                             " type spin default " + c.value + " min 0 max 10000"))
                << name << " after " << (c.set ? c.set : "nothing");
        ASSERT_FALSE(goAndWait(p, "position startpos", "go wtime 3000 btime 3000").empty());
        p.send("quit");
        p.wait();
        // The log is read after the engine has quit and been waited for, so lines still buffered
        // at the end of the search are in it.
        const std::string log = readFile(p.dir() + "/logfile.txt");
        EXPECT_NE(log.find(c.allotment), std::string::npos) << (c.set ? c.set : "defaults");
        // The log names the option that was set, and only that one.
        if (c.set) {
            // The first letter is enough to tell the two names apart: 'M' is "Move Overhead", so
            // the other is "Time Buffer".
            const std::string other = c.set[0] == 'M' ? "Time Buffer" : "Move Overhead";
            EXPECT_NE(log.find(std::string("info string ") + c.set + " is set to value " + c.value),
                      std::string::npos);
            EXPECT_EQ(log.find("info string " + other + " is set to value " + c.value),
                      std::string::npos);
        }
    }
}

// Sweeps scores from -1500 to 1500 for each material count from 0 to 80 in steps of 4. Shares are
// per mille: they must sum to 1000, the win share may not fall nor the loss share rise as the
// score grows, and negating the score must swap win and loss.
TEST(WinRate, SharesSumRiseWithTheScoreAndMirror) {
    for (int material = 0; material <= 80; material += 4) {
        // Starts at the worst shares possible, no wins and 1000 losses, so the first comparison of
        // each sweep holds for whatever the function returns.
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
        // At a level score the draw takes a share, so the win stays below half; at 1500 the win
        // must have reached 950 for the same material.
        const WinRate even = winRateOfScore(0, material);
        EXPECT_LT(even.win, 500) << material;
        EXPECT_GE(winRateOfScore(1500, material).win, 950) << material;
    }
    // The sign of the mate distance decides the result. Zero counts as a loss because the side to
    // move is already mated.
    EXPECT_EQ(winRateOfMate(3).win, 1000);
    EXPECT_EQ(winRateOfMate(-2).loss, 1000);
    EXPECT_EQ(winRateOfMate(0).loss, 1000);
}

// Pawns count 1, knights and bishops 3, rooks 5, queens 9 and kings nothing. The start position
// has 39 a side, so 78; four knights and six pawns give 12 + 6 = 18.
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

// One engine plays all the cases, so the two options set here stay on until the end. Shares are
// seen from the side to move: the same kind of rook mate is 1000 0 0 with White to move and 0 0
// 1000 with Black to move.
TEST(ShowWdl, EveryScoreCarriesItsShares) {
    EngineProcess p;
    p.send("setoption name UCI_ShowWDL value true");
    p.send("setoption name Early Lines value true");
    struct Case {
        const char* fen;
        const char* go;
        const char* last;  // the shares of the last score line
    } cases[] = {
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", "go depth 5", "wdl 1000 0 0 "},
        {"k7/8/1K6/8/8/8/8/7R b - - 0 1", "go depth 4", "wdl 0 0 1000 "},
        {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", "go depth 4", "wdl 0 1000 0 "},  // stalemate
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", "go depth 9",
         nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = goAndWait(p, std::string("position fen ") + c.fen, c.go);
        ASSERT_FALSE(lines.empty()) << c.fen;
        std::vector<std::pair<int, int>> scoreAndWin;
        std::string last;
        for (const std::string& l : lines) {
            // Lines without a score, such as the final bestmove, are not expected to carry shares.
            if (l.find(" score ") == std::string::npos) continue;
            std::vector<int> wdl = wdlOf(l);
            // Has to be an assertion that stops the test, because the next lines index the vector.
            ASSERT_EQ(wdl.size(), 3u) << l;
            EXPECT_EQ(wdl[0] + wdl[1] + wdl[2], 1000) << l;
            EXPECT_LT(l.find(" score "), l.find(" wdl ")) << l;
            // Mate scores have no centipawn number, so they stay out of the comparison of
            // neighbouring scores below.
            if (l.find(" score cp ") != std::string::npos)
                scoreAndWin.push_back({std::atoi(infoField(l, "cp").c_str()), wdl[0]});
            last = l;
        }
        // Without this check a search that printed no score at all would pass, since the loop
        // above would have tested nothing.
        ASSERT_NE(last, "") << c.fen;
        if (c.last) {
            EXPECT_NE(last.find(c.last), std::string::npos) << last;
        }
        // One root, one material count: a higher score never gets a smaller chance to win.
        std::sort(scoreAndWin.begin(), scoreAndWin.end());
        // Pairs sort by score and then by win share, so two lines with equal scores are in order
        // whatever their shares. Starting at 1 skips lists with fewer than two entries.
        for (size_t k = 1; k < scoreAndWin.size(); ++k)
            EXPECT_LE(scoreAndWin[k - 1].second, scoreAndWin[k].second) << scoreAndWin[k].first;
        // The case without fixed final shares is the one meant for the ordering check, so it must
        // supply more than five centipawn lines.
        if (!c.last) {
            EXPECT_GT(scoreAndWin.size(), 5u);
        }
    }
    p.send("setoption name UCI_ShowWDL value false");
    std::vector<std::string> plain = goAndWait(p, "position startpos", "go depth 4");
    EXPECT_TRUE(contains(plain, " score cp "));
    EXPECT_FALSE(contains(plain, " wdl "));
    p.send("quit");
}

// The score and line of every iteration from the first, the mate of go mate, and the score of
// a root without moves; none of it without the option.
TEST(EarlyLines, LinesFromTheFirstIteration) {
    // The same searches run with the option off and on, and the expected result is simply the
    // value of `early`: a line that shows up while the option is off fails as surely as one that
    // is missing while it is on.
    for (bool early : {false, true}) {
        EngineProcess p;
        if (early) p.send("setoption name Early Lines value true");
        std::vector<std::string> lines = goAndWait(p, "position startpos", "go depth 7");
        for (int d = 1; d <= 7; ++d) {
            // The word after the number closes it; "info depth 1" alone would also match depth 10
            // and above.
            const std::string prefix = "info depth " + std::to_string(d) + " seldepth ";
            bool line = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return startsWith(l, prefix) && l.find(" score cp ") != std::string::npos &&
                       l.find(" pv ") != std::string::npos;
            });
            EXPECT_EQ(line, early) << "depth " << d;
        }
        // The mate has to be found in both runs, but its score line may appear only with the
        // option on; the bestmove must come either way.
        lines = goAndWait(p, "position fen k7/8/2K5/8/8/8/8/7R w - - 0 1", "go mate 2");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(contains(lines, " score mate 2 "), early);
        EXPECT_TRUE(startsWith(lines.back(), "bestmove ")) << lines.back();

        // In the first root the queen on b7, guarded by the king, gives mate; in the second the
        // king on a8 is not in check but has no square, so the score is a draw.
        struct NoMove {
            const char* fen;
            const char* line;
        } roots[] = {
            {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0 "},
            {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", "info depth 0 score cp 0 "},
        };
        for (const NoMove& r : roots) {
            p.send(std::string("position fen ") + r.fen);
            p.send("go depth 4");
            lines = p.readUntil("bestmove");
            ASSERT_FALSE(lines.empty()) << r.fen;
            EXPECT_EQ(lines.back(), "bestmove 0000");
            // Counts lines equal to the whole text, trailing space included, so a line printed
            // twice or with more fields after the score fails.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), r.line), early ? 1 : 0) << r.fen;
        }
        p.send("quit");
        EXPECT_EQ(p.wait(), 0);
    }
}

// The nodes of the end-of-iteration line of `depth`, or -1.
long long nodesAtDepth(const std::vector<std::string>& lines, int depth) {
    // Several lines share a depth. The one without a "pv" field is taken as the line that ends the
    // iteration, and its node count is the total wanted.
    const std::string prefix = "info depth " + std::to_string(depth) + " seldepth ";
    for (const std::string& l : lines)
        if (startsWith(l, prefix) && l.find(" pv ") == std::string::npos)
            return std::atoll(infoField(l, "nodes").c_str());
    // The caller asserts a count above zero, so a missing line fails there and does not enter the
    // ratio as a small number.
    return -1;
}

// A GUI's analysis comes back to a position: with the mode on, the table of the first look
// still holds, so the same depth costs far fewer nodes; without it, go infinite starts afresh.
TEST(AnalyseMode, KeepsTheTableAcrossGoInfinite) {
    const std::string position =
        "position fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
    constexpr int DEPTH = 10;
    for (bool analyse : {false, true}) {
        EngineProcess p;
        if (analyse) p.send("setoption name UCI_AnalyseMode value true");
        long long nodes[2];
        // Both looks go to the same engine, and the reference stores each count in its slot:
        // nodes[0] is the first look, nodes[1] the return to the position.
        for (long long& n : nodes) {
            p.send(position);
            p.send("go infinite");
            // The next iteration's first line follows the end of this one.
            std::vector<std::string> lines =
                p.readUntil("info depth " + std::to_string(DEPTH + 1), 120000);
            p.send("stop");
            // The old search's bestmove has to be read before the next round, or the second
            // readUntil would pick up output of the first search.
            ASSERT_FALSE(p.readUntil("bestmove").empty());
            n = nodesAtDepth(lines, DEPTH);
            ASSERT_GT(n, 0) << "analyse " << analyse;
        }
        // Half the first count is the dividing line. After a first look of 1000000 nodes, a second
        // of 400000 passes with the mode on and fails with it off.
        if (analyse)
            EXPECT_LT(nodes[1] * 2, nodes[0]) << nodes[0] << " then " << nodes[1];
        else
            EXPECT_GT(nodes[1] * 2, nodes[0]) << nodes[0] << " then " << nodes[1];
        p.send("quit");
    }
}

// One Polyglot entry: a2a3 from the start position, a move the search never plays there.
void writeStartBook(const std::string& path) {
    const uint64_t key = 0x463b96181691fc9cULL;
    // The fields are, from the low bits, target file, target rank, origin file and origin rank,
    // three bits each and counted from zero. For a2a3 that is 2 * 8 + 1 * 512 = 528, or 0x0210,
    // stored as the bytes 02 10.
    const uint16_t move = uint16_t(0 | (2 << 3) | (0 << 6) | (1 << 9));  // a2a3
    std::string bytes;
    // The format is big-endian, so the highest byte goes out first on any machine.
    for (int i = 7; i >= 0; --i) bytes += char((key >> (8 * i)) & 0xFF);
    bytes += char(move >> 8);
    bytes += char(move & 0xFF);
    // The weight of 1 and four zero bytes complete the 16-byte entry: 8 + 2 + 6. The explicit
    // length is needed because a plain C string would end at its first zero byte.
    bytes += std::string("\0\x01\0\0\0\0", 6);
    writeFile(path, bytes);
}

// Each setting runs with analysis off and on, so the first run proves that the book or the level
// works at all before the second shows it silenced. The directory outlives the loop because every
// engine opens the same book file.
TEST(AnalyseMode, NoBookMoveAndNoLevel) {
    TempDir dir;
    writeStartBook(dir.file("start.bin"));
    struct Case {
        const char* setting;  // what else is on
        bool analyse;
        bool book;   // answered a2a3 from the book, without a search
        bool level;  // the level's note
    } cases[] = {
        {"OwnBook", false, true, false},
        {"OwnBook", true, false, false},
        {"UCI_LimitStrength", false, false, true},
        {"UCI_LimitStrength", true, false, false},
    };
    for (const Case& c : cases) {
        EngineProcess p;
        p.send("setoption name Book File value " + dir.file("start.bin"));
        p.send(std::string("setoption name ") + c.setting + " value true");
        if (c.analyse) p.send("setoption name UCI_AnalyseMode value true");
        std::vector<std::string> lines = goAndWait(p, "position startpos", "go depth 4");
        ASSERT_FALSE(lines.empty()) << c.setting;
        const std::string what = std::string(c.setting) + (c.analyse ? " in analysis" : "");
        // Compares two truths, so a book move where none is expected fails too. The line must
        // match exactly, without a ponder move after it.
        EXPECT_EQ(lines.back() == "bestmove a2a3", c.book) << what << ": " << lines.back();
        EXPECT_EQ(contains(lines, "info string Limited strength"), c.level) << what;
        // An analysis shows its lines from the first iteration.
        if (c.analyse) {
            EXPECT_TRUE(hasLine(lines, "info depth 1 seldepth 1 score ")) << what;
        }
        p.send("quit");
    }
}

// Gives the rest of the first matching line. A missing line and one with nothing after the prefix
// both give an empty text, so callers must compare or test for empty.
std::string field(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (startsWith(l, prefix)) return l.substr(prefix.size());
    return "";
}

// As testing frameworks run it: the totals, then the end, whether or not the input is open.
TEST(BenchCommand, PrintsTheTotalsAndExits) {
    // Starts at a value that is not success, so a run that never sets the status cannot pass.
    int status = -1;
    const std::string tools = runTools("bench 5", &status);
    ASSERT_EQ(status, 0);
    const size_t at = tools.find("\nNodes searched: ");
    ASSERT_NE(at, std::string::npos) << tools;
    // 17 is the length of the searched text with its newline. In "\nNodes searched: 1234\n" the
    // number starts at 17 and the next newline is at 21, which leaves 4 characters.
    const std::string toolsNodes = tools.substr(at + 17, tools.find('\n', at + 1) - at - 17);
    // The command must finish without waiting for input, so the run with the input left open would
    // time out if the engine entered its command loop.
    for (bool closed : {false, true}) {
        EngineProcess p("", 0, {"bench", "5"});
        if (closed) p.closeInput();
        std::vector<std::string> lines = p.readAll(60000);
        EXPECT_EQ(p.wait(5000), 0) << (closed ? "input closed" : "input open");
        EXPECT_EQ(field(lines, "Nodes searched: "), toolsNodes);
        const std::string nps = field(lines, "Nodes/second: ");
        EXPECT_FALSE(nps.empty());
        // An empty text has no wrong character and would pass here, which is why emptiness is
        // checked first.
        EXPECT_EQ(nps.find_first_not_of("0123456789"), std::string::npos) << nps;
        EXPECT_FALSE(contains(lines, "by Darnquist")) << "no banner";
        EXPECT_EQ(readFile(p.dir() + "/logfile.txt"), "") << "no log";
    }
    // Zero, a word and 129 are all refused as depths, and the caller learns it from exit status 2.
    for (const char* depth : {"0", "x", "129"}) {
        EngineProcess p("", 0, {"bench", depth});
        p.readAll(10000);
        EXPECT_EQ(p.wait(5000), 2) << depth;
    }
}

// Off, the three files hear nothing more; on again, they go on where they were.
TEST(LogFiles, TheSwitchClosesAndReopensTheThree) {
    // A root without legal moves makes the search leave a known text in the dump file at once,
    // which serves as the marker for that file.
    const std::string mated = "position fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1";
    EngineProcess p;
    p.send("setoption name Log Files value false");
    p.send(mated);
    p.send("go depth 1");
    ASSERT_FALSE(p.readUntil("bestmove").empty());
    p.send("echo while off");
    // The answer to isready proves that the echo before it has been handled; without it the log
    // could be read too early and the absence of the echo would mean nothing.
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
    // A reverse search limited to position 0 tests for a prefix: the old content must still open
    // the file, so reopening has to append and not truncate.
    EXPECT_EQ(after.rfind(log, 0), 0u) << "the earlier log is kept";
    EXPECT_NE(after.find("info string Corvanth is quitting.\n"), std::string::npos);
    EXPECT_NE(readFile(p.dir() + "/dumpfile.txt").find("No legal moves found!"), std::string::npos);
}

}  // namespace
