// The command loop, options and logs, driven through the real engine program.
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/movetext.h"
#include "movegen/movegen.h"
#include "platform/input.h"
#include "support.h"
#include "uci/options.h"

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// Output after the banner (three lines and an empty line).
std::vector<std::string> afterBanner(const std::vector<std::string>& lines) {
    if (lines.size() < 4) return {};
    return std::vector<std::string>(lines.begin() + 4, lines.end());
}

std::vector<std::string> expectedOptionLines() {
    std::vector<std::string> out;
    for (const OptionRow& o : optionTable) {
        const char* type = o.kind == OptionKind::Spin    ? "spin"
                           : o.kind == OptionKind::Check ? "check"
                                                         : "string";
        std::string line =
            std::string("option name ") + o.name + " type " + type + " default " + o.defaultText;
        if (o.kind == OptionKind::Spin)
            line += " min " + std::to_string(o.min) + " max " + std::to_string(o.max);
        if (o.kind == OptionKind::Button)
            line = std::string("option name ") + o.name + " type button";
        out.push_back(line);
    }
    return out;
}

TEST(Startup, BannerIdentificationOptionsAndExit) {
    int status = -1;
    std::vector<std::string> lines = runEngine("uci\nquit\n", &status);
    EXPECT_EQ(status, 0);
    ASSERT_GE(lines.size(), 4u + 3 + OPTION_COUNT);
    EXPECT_EQ(lines[0], "Corvanth 20090922 by Darnquist");
    EXPECT_EQ(lines[1], "Use Universal Chess Interface commands");
    EXPECT_EQ(lines[3], "");
    std::vector<std::string> rest = afterBanner(lines);
    EXPECT_EQ(rest[0], "id name Corvanth 20090922");
    EXPECT_EQ(rest[1], "id author Darnquist");
    std::vector<std::string> options(rest.begin() + 2, rest.begin() + 2 + OPTION_COUNT);
    EXPECT_EQ(options, expectedOptionLines());
    EXPECT_EQ(rest[2 + OPTION_COUNT], "uciok");
    EXPECT_EQ(rest.size(), size_t(3 + OPTION_COUNT));
    EXPECT_EQ(options[0], "option name Hash type spin default 32 min 1 max 4096");
    EXPECT_EQ(options[2], "option name Ponder type check default false");
    EXPECT_EQ(options[4], "option name Book File type string default corvanthbook.bin");
    EXPECT_EQ(options[35], "option name Speculation Base type spin default 3 min 2 max 15");
}

struct LoopCase {
    const char* input;
    std::vector<std::string> expected;  // stdout after the banner
};

// Test names show the input with its line ends visible.
std::string visible(const std::string& text) {
    std::string out;
    for (char ch : text.substr(0, 60))
        out += ch == '\n' ? "\\n" : ch == '\r' ? "\\r" : std::string(1, ch);
    return out;
}

void PrintTo(const LoopCase& c, std::ostream* os) { *os << '"' << visible(c.input) << '"'; }

class CommandLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(CommandLoop, AnswersExactly) {
    const LoopCase& c = GetParam();
    int status = -1;
    std::vector<std::string> lines = runEngine(c.input, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(afterBanner(lines), c.expected) << c.input;
}

const std::string unknown = "info string Unknown UCI command.";

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLoop,
    ::testing::Values(
        LoopCase{"isready\n", {"readyok"}}, LoopCase{"ISREADY\nIsready\n", {"readyok", "readyok"}},
        LoopCase{"isreadyplease\n", {"readyok"}},  // a line matches when it begins with the keyword
        LoopCase{"\n", {unknown}},
        LoopCase{"ponderhit\nregister\nhello\n", {unknown, unknown, unknown}},
        LoopCase{"debug on\ntestloop\nstop\nucinewgame\n", {}},
        LoopCase{"setoption name Hash\nisready\n", {"readyok"}},
        LoopCase{"setoption name NoSuchOption value 3\nisready\n", {"readyok"}},
        LoopCase{"quit\nisready\n", {}}, LoopCase{"isready\r\n", {"readyok"}},
        LoopCase{"position startpos moves e2e4 e2e4\n", {"info string Illegal move: e2e4"}},
        LoopCase{"position startpos moves e2e4abcdefghijklmnop e7e5\n",
                 {"info string Illegal move: e2e4abcdefghijk"}},
        LoopCase{"", {}}));

// Value shown after "default" in the uci listing for one option.
std::string listedValue(const std::vector<std::string>& lines, const std::string& name) {
    std::string prefix = "option name " + name + " type ";
    for (const std::string& l : lines) {
        if (l.rfind(prefix, 0) != 0) continue;
        size_t d = l.find(" default ");
        std::string v = l.substr(d + 9);
        size_t m = v.find(" min ");
        return m == std::string::npos ? v : v.substr(0, m);
    }
    return "<missing>";
}

struct SetoptionCase {
    const char* commands;
    const char* name;
    const char* shown;
};

void PrintTo(const SetoptionCase& c, std::ostream* os) { *os << '"' << visible(c.commands) << '"'; }

class Setoption : public ::testing::TestWithParam<SetoptionCase> {};

TEST_P(Setoption, ChangesTheListedValue) {
    const SetoptionCase& c = GetParam();
    std::vector<std::string> lines = runEngine(std::string(c.commands) + "uci\n");
    EXPECT_EQ(listedValue(lines, c.name), c.shown) << c.commands;
}

INSTANTIATE_TEST_SUITE_P(
    Values, Setoption,
    ::testing::Values(
        SetoptionCase{"setoption name Hash value 64\n", "Hash", "64"},
        SetoptionCase{"setoption name hash value 64\n", "Hash", "32"},  // names match exactly
        SetoptionCase{"setoption name Hash value 2\n", "Hash", "2"},
        SetoptionCase{"setoption name Book File value my book.bin\n", "Book File", "my book.bin"},
        SetoptionCase{"setoption name Book Move Limit value 999\n", "Book Move Limit", "999"},
        SetoptionCase{"setoption name OwnBook value True\n", "OwnBook", "True"},
        SetoptionCase{"setoption name Hash value 64\r\n", "Hash", "64"},
        SetoptionCase{"setoption value 5 name Hash\n", "Hash", "32"}));

TEST(Logs, OptionAssignmentsAndEchoedInput) {
    TempDir dir;
    int status = -1;
    runEngine("isready\nfoo\n", &status, dir.path);
    EXPECT_EQ(status, 0);
    std::vector<std::string> log = splitLines(readFile(dir.file("logfile.txt")));
    std::vector<std::string> assignments;
    for (const std::string& l : log)
        if (l.find(" is set to value ") != std::string::npos) assignments.push_back(l);
    // The options added after the original ones take their defaults without a line.
    ASSERT_EQ(assignments.size(), size_t(BASE_OPTION_COUNT));
    for (int i = 0; i < BASE_OPTION_COUNT; ++i)
        EXPECT_EQ(assignments[i], std::string("info string ") + optionTable[i].name +
                                      " is set to value " + optionTable[i].defaultText);
    std::string text = readFile(dir.file("logfile.txt"));
    // Each input line is logged with its own end of line and one more.
    EXPECT_NE(text.find("isready\n\nreadyok\n"), std::string::npos);
    EXPECT_NE(text.find("foo\n\ninfo string Unknown UCI command.\n"), std::string::npos);
    // End of input is logged as quit, then the quitting report.
    EXPECT_NE(text.find("quit\n\ninfo string Corvanth is quitting.\n"), std::string::npos);
    EXPECT_EQ(text.rfind("Corvanth 20090922 by Darnquist\n", 0), 0u);
}

TEST(Logs, LogHoldsOnlyTheLastRunWhileDumpAndErrorFilesAreKept) {
    TempDir dir;
    writeFile(dir.file("dumpfile.txt"), "earlier dump\n");
    writeFile(dir.file("errfile.txt"), "earlier errors\n");
    runEngine("isready\n", nullptr, dir.path);
    runEngine("uci\n", nullptr, dir.path);
    std::string log = readFile(dir.file("logfile.txt"));
    EXPECT_EQ(log.find("isready"), std::string::npos);
    EXPECT_NE(log.find("uciok"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("dumpfile.txt")).rfind("earlier dump\n", 0), 0u);
    EXPECT_EQ(readFile(dir.file("errfile.txt")), "earlier errors\n");
}

TEST(Logs, EngineAnswersWhenTheLogCannotBeCreated) {
    TempDir dir;
    // A directory in the log's place makes the file impossible to open, even for root.
    ASSERT_EQ(mkdir(dir.file("logfile.txt").c_str(), 0755), 0);
    int status = -1;
    std::vector<std::string> lines = runEngine("isready\n", &status, dir.path);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(afterBanner(lines), std::vector<std::string>{"readyok"});
}

// A line is one command however long; past the limit it is dropped with a word, and the
// lines after it are read as usual.
TEST(CommandLoop, LongLinesAreReadWhole) {
    const std::string tooLong = "info string Line too long (more than " +
                                std::to_string(INPUT_LINE_LIMIT) + " characters): ignored";
    struct Case {
        std::string input;
        std::vector<std::string> expected;
    } cases[] = {
        {std::string(5000, 'x') + "\nisready\n", {unknown, "readyok"}},
        {"isready" + std::string(200000, ' ') + "\r\nisready\n", {"readyok", "readyok"}},
        {std::string(INPUT_LINE_LIMIT, 'z') + "\nisready\n", {tooLong, "readyok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.size());
        int status = -1;
        EXPECT_EQ(afterBanner(runEngine(c.input, &status)), c.expected);
        EXPECT_EQ(status, 0);
    }
}

// A random game of the given length that never ends: each move picked by a fixed-seed
// generator among the legal ones that leave the opponent a move, captures only when nothing
// else is left, so that the board stays full; the last move a capture or a pawn move, so
// that a search from the end can meet no position of the game before it.
std::vector<std::string> endlessGame(int plies, uint32_t seed) {
    testEngine();
    std::mt19937 random(seed);
    for (;;) {
        Position pos;
        positionFromFen(pos, START_FEN);
        std::vector<std::string> game;
        // Plays m when it leaves the opponent a move.
        auto play = [&](Move m) {
            trimKeyHistory(pos);
            UndoInfo undo;
            make(pos, undo, m);
            MoveList replies;
            genLegal(pos, replies);
            if (replies.count > 0) {
                game.push_back(moveToString(m));
                return true;
            }
            unmake(pos, undo);
            return false;
        };
        while (int(game.size()) < plies) {
            const bool last = int(game.size()) == plies - 1;
            MoveList list;
            genLegal(pos, list);
            const int first = int(random() % uint32_t(list.count));
            bool played = false;
            // The moves wanted here first; then, but for the last move, any.
            for (int pass = 0; pass < (last ? 1 : 2) && !played; ++pass) {
                for (int k = 0; k < list.count && !played; ++k) {
                    Move m = list.moves[(first + k) % list.count].move;
                    bool wanted = last ? moveCapt(m) || movePc(m) == PAWN : !moveCapt(m);
                    if (pass == 1 || wanted) played = play(m);
                }
            }
            if (!played) break;
        }
        if (int(game.size()) == plies) return game;
    }
}

// Progress lines without their timing fields.
std::vector<std::string> withoutTimes(const std::vector<std::string>& lines) {
    static const std::regex timing(" (time|nps) [0-9]+");
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(std::regex_replace(l, timing, ""));
    return out;
}

// Long games are set up move for move, with position lines of several kilobytes (901 plies:
// about 4.5 KB). The search after all the moves is the search from the tools' FEN of the game
// but its last move, that move played on it (so that both have it as the last move).
TEST(CommandLoop, LongGamesAreSetUpExactly) {
    for (int plies : {901, 1500}) {
        SCOPED_TRACE(plies);
        std::vector<std::string> game = endlessGame(plies, 30);
        ASSERT_EQ(game.size(), size_t(plies));
        std::string allButLast;
        for (int k = 0; k + 1 < plies; ++k) allButLast += " " + game[size_t(k)];
        int status = -1;
        std::string fen = runTools("fen startpos" + allButLast, &status);
        ASSERT_EQ(status, 0);
        ASSERT_FALSE(fen.empty());
        fen.pop_back();

        auto search = [](const std::string& position) {
            EngineProcess p;
            p.send(position);
            p.send("go depth 4");
            std::vector<std::string> lines = p.readUntil("bestmove", 60000);
            p.send("quit");
            EXPECT_EQ(p.wait(), 0);
            return withoutTimes(lines);
        };
        const std::string fromStart = "position startpos moves" + allButLast + " " + game.back();
        EXPECT_GT(fromStart.size(), size_t(plies) * 5);
        std::vector<std::string> played = search(fromStart);
        std::vector<std::string> fromFen = search("position fen " + fen + " moves " + game.back());
        ASSERT_FALSE(played.empty());
        EXPECT_EQ(played, fromFen);
        std::vector<std::string> legal = legalMoveTexts("startpos", game);
        EXPECT_NE(std::find(legal.begin(), legal.end(), bestMoveOf(played.back())), legal.end())
            << played.back();
    }
}

// Lines ending in CR-LF (Windows GUIs) act exactly like LF lines: the CR never becomes part of
// a move token, an option name or value, or a FEN field.
TEST(CommandLoop, CarriageReturnLineEndsActLikeNewlines) {
    const std::vector<std::string> session = {
        "setoption name Null Move Pruning value false",
        "setoption name Book File value none.bin",
        "uci",
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "go depth 4",
        "position fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6",
        "go depth 3",
        "position startpos moves e2e4 e7e5 g1f3",
        "go depth 3 searchmoves b8c6 g8f6",
        "isready"};
    // Timing fields differ between runs; keep the lines that do not carry them.
    auto stable = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.find(" time ") == std::string::npos) out.push_back(l);
        return out;
    };
    // Paced like a GUI: lines sent during a search would be dropped.
    auto run = [&](const std::string& lineEnd) {
        EngineProcess p;
        std::vector<std::string> all;
        for (const std::string& line : session) {
            p.sendRaw(line + lineEnd);
            if (line.rfind("go", 0) != 0) continue;
            std::vector<std::string> got = p.readUntil("bestmove", 60000);
            all.insert(all.end(), got.begin(), got.end());
        }
        std::vector<std::string> got = p.readUntil("readyok", 60000);
        all.insert(all.end(), got.begin(), got.end());
        p.send("quit");
        return stable(all);
    };
    std::vector<std::string> lf = run("\n");
    std::vector<std::string> cr = run("\r\n");
    ASSERT_FALSE(lf.empty());
    EXPECT_EQ(cr, lf);
    EXPECT_NE(
        std::find(lf.begin(), lf.end(), "option name Null Move Pruning type check default false"),
        lf.end());
    EXPECT_NE(std::find(lf.begin(), lf.end(), "option name Book File type string default none.bin"),
              lf.end());
    for (const std::string& l : lf) EXPECT_EQ(l.find("Illegal move"), std::string::npos) << l;
}

// --- Hash tables larger than the memory at hand ---

// Plain builds only: the sanitizers reserve their shadow memory up front, which an address-space
// limit forbids, and the multi-gigabyte table an unlimited fallback gets costs them seconds of
// shadow writes.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool plainBuild = false;
#else
constexpr bool plainBuild = true;
#endif

const std::string noTransMemory = "info string Not enough memory to allocate transposition table.";
const std::string noPawnMemory = "info string Not enough memory to allocate pawn table.";

struct MemoryCase {
    const char* name;
    uint64_t addressSpaceMb;  // 0: no limit
    std::vector<std::string> commands;
    std::string answer;  // before readyok
    const char* logged;  // the size used, in the log only
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class TableFallback : public ::testing::TestWithParam<MemoryCase> {};

// The engine reports the failure once, keeps running with the largest table it can get and
// logs that size; a search then answers as usual.
TEST_P(TableFallback, KeepsRunningWithASmallerTable) {
    const MemoryCase& c = GetParam();
    if (!plainBuild) GTEST_SKIP() << "huge or limited allocations under a sanitizer";
    EngineProcess p("", c.addressSpaceMb);
    for (const std::string& line : c.commands) p.send(line);
    p.send("isready");
    std::vector<std::string> lines = p.readUntil("readyok", 30000);
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(afterBanner(lines), (std::vector<std::string>{c.answer, "readyok"})) << c.name;
    p.send("go depth 3");
    lines = p.readUntil("bestmove", 30000);
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_NE(lines.back(), "bestmove 0000");
    p.send("quit");
    EXPECT_EQ(p.wait(), 0) << c.name;
    std::string log = readFile(p.dir() + "/logfile.txt");
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
    EXPECT_EQ(log.find(c.answer), log.rfind(c.answer)) << "reported once: " << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Memory, TableFallback,
    ::testing::Values(
        // 2^40 is taken as the maximum 2^32 (128 GiB), more than the machine has.
        MemoryCase{"PawnHashAboveTheMaximum", 0, {"setoption name Pawn Hash value 40"},
                   noPawnMemory, "info string Pawn table: 2^"},
        // In 256 MB of address space the largest power of two that fits is 128 MB.
        MemoryCase{"PawnHashInLimitedMemory", 256, {"setoption name Pawn Hash value 40"},
                   noPawnMemory, "info string Pawn table: 2^22 entries\n"},
        MemoryCase{"HashAboveTheMaximumInLimitedMemory", 256, {"setoption name Hash value 99999"},
                   noTransMemory, "info string Transposition table: 128 MB\n"},
        MemoryCase{"LegalHashInLimitedMemory", 256, {"setoption name Hash value 1024"},
                   noTransMemory, "info string Transposition table: 128 MB\n"},
        // The default 32 MB table does not fit at start-up; the smallest one does (with about
        // 4 MB to spare either way: from 32 to 46 MB here).
        MemoryCase{"StartUpInLimitedMemory", 36, {}, noTransMemory,
                   "info string Transposition table: 16 MB\n"}),
    [](const ::testing::TestParamInfo<MemoryCase>& p) { return std::string(p.param.name); });
// clang-format on

// Hash below 4 gives the 16 MB table whatever table there was: the same search fills the same
// share of it as after Hash 16, and a larger share than of the default 32 MB one.
TEST(TableSize, HashBelowFourGivesSixteenMegabytes) {
    auto hashfull = [](const std::vector<std::string>& setup) {
        EngineProcess p;
        for (const std::string& l : setup) p.send("setoption name Hash value " + l);
        p.send("position startpos");
        p.send("go depth 9");
        std::vector<std::string> lines = p.readUntil("bestmove", 60000);
        p.send("quit");
        EXPECT_EQ(p.wait(), 0);
        std::string last;
        for (const std::string& l : lines)
            if (!infoField(l, "hashfull").empty()) last = infoField(l, "hashfull");
        return last.empty() ? -1 : std::stoi(last);
    };
    const int sixteen = hashfull({"16"});
    ASSERT_GT(sixteen, hashfull({}));
    const std::vector<std::vector<std::string>> below = {
        {"1"}, {"3"}, {"1024", "1"}, {"64", "2"}, {"4096", "3"}};
    for (const std::vector<std::string>& setup : below)
        EXPECT_EQ(hashfull(setup), sixteen)
            << "Hash " << setup.back()
            << (setup.size() > 1 ? " after Hash " + setup.front() : std::string(" first"));
}

// A table the memory holds is no fallback: nothing is reported and the log keeps its shape.
TEST(TableFallback, TablesThatFitAreNotReported) {
    EngineProcess p;
    p.send("setoption name Hash value 64");
    p.send("setoption name Pawn Hash value 18");
    p.send("isready");
    std::vector<std::string> lines = p.readUntil("readyok", 30000);
    EXPECT_EQ(afterBanner(lines), std::vector<std::string>{"readyok"});
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
    std::string log = readFile(p.dir() + "/logfile.txt");
    EXPECT_EQ(log.find("Not enough memory"), std::string::npos);
    EXPECT_EQ(log.find("Transposition table:"), std::string::npos);
    EXPECT_EQ(log.find("Pawn table:"), std::string::npos);
}

}  // namespace
