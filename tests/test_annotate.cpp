// The annotate command of corvanth-tools, run as a program on small PGN files: what it reads,
// what it writes (read back by pgn-extract where installed), and that the jobs, the shards and
// a second run change nothing in what a game gets.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

const std::string FIXTURE = std::string(CORVANTH_SOURCE_DIR) + "/tests/fixtures/annotate.pgn";

std::string annotate(const std::string& args, int* status = nullptr) {
    return runTools("annotate " + args, status);
}

// The main line's moves of a written game, without numbers, comments, variations and marks.
std::vector<std::string> mainLine(const std::string& game) {
    std::vector<std::string> moves;
    int depth = 0;
    bool comment = false;
    std::string word;
    auto flush = [&] {
        const bool number =
            !word.empty() && word.find_first_not_of("0123456789.") == std::string::npos;
        if (!word.empty() && depth == 0 && !number && word[0] != '$' && word != "1-0" &&
            word != "0-1" && word != "1/2-1/2" && word != "*")
            moves.push_back(word);
        word.clear();
    };
    size_t at = 0;
    // Past the tags.
    for (size_t line = 0; line < game.size() && game[line] == '['; line = game.find('\n', line) + 1)
        at = game.find('\n', line) + 1;
    for (; at < game.size(); ++at) {
        const char c = game[at];
        if (comment) {
            comment = c != '}';
        } else if (c == '{') {
            flush();
            comment = true;
        } else if (c == '(' || c == ')') {
            flush();
            depth += c == '(' ? 1 : -1;
        } else if (c == ' ' || c == '\n') {
            flush();
        } else {
            word += c;
        }
    }
    flush();
    return moves;
}

std::vector<std::string> splitGames(const std::string& text) {
    std::vector<std::string> games;
    for (size_t at = 0; at < text.size();) {
        size_t next = text.find("\n\n[", at);
        next = next == std::string::npos ? text.size() : next + 2;
        games.push_back(text.substr(at, next - at));
        at = next;
    }
    return games;
}

std::string pgnExtract() {
    for (const char* path : {"/usr/bin/pgn-extract", "/usr/games/pgn-extract"})
        if (access(path, X_OK) == 0) return path;
    return "";
}

std::string shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    const int st = pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// What pgn-extract says about a file: nothing when it reads every game and move.
std::string pgnExtractComplaints(const std::string& path) {
    std::string command = pgnExtract();
    command += " -r -s '" + path + "' 2>&1";
    return shell(command);
}

// The field's ways of writing moves, each read into the same main line and written in export
// form.
TEST(Annotate, ReadsPgnAsTheFieldWritesIt) {
    struct Case {
        const char* name;
        const char* pgn;
        const char* moves;  // the main line as written back
    } cases[] = {
        {"numbers with and without dots, glued or not",
         "[Event \"a\"]\n\n1.e4 e5 2 Nf3 2...Nc6 3. Bb5 *\n", "e4 e5 Nf3 Nc6 Bb5"},
        {"comments, rest-of-line comments, NAGs, marks and nested variations",
         "[Event \"b\"]\n\n{start} 1. e4 $1 {best by test} e5!? ; to the end of the line\n"
         "2. Nf3 (2. f4 exf4 (2... d5) 3. Nf3) (2. Bc4) Nc6?! *\n",
         "e4 e5 Nf3 Nc6"},
        {"an escape line and a byte order mark",
         "\xEF\xBB\xBF% produced by a database\n[Event \"c\"]\n%skip\n\n1. d4 d5 *\n", "d4 d5"},
        {"castling both ways, with letters and zeros",
         "[Event \"d\"]\n[FEN \"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1\"]\n\n"
         "1. 0-0 O-O-O 2. Kh1 Kb8 *\n",
         "O-O O-O-O Kh1 Kb8"},
        {"disambiguation by file and by rank, a move given from its square",
         "[Event \"e\"]\n[FEN \"4k3/8/8/R7/1N3N2/8/8/R3K2Q w - - 0 1\"]\n\n"
         "1. Nbd3 Kd7 2. R1a3 Ke7 3. Qh1h4 *\n",
         "Nbd3 Kd7 R1a3 Ke7 Qh4+"},
        {"promotions with and without '=', checks added",
         "[Event \"f\"]\n[FEN \"4k3/P7/8/8/8/8/7p/4K3 w - - 0 1\"]\n\n1. a8Q+ Kf7 2. Kf2 h1N *\n",
         "a8=Q+ Kf7 Kf2 h1=N+"},
        {"a mate without its mark, and a result in the tag only",
         "[Event \"g\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7\n\n",
         "e4 e5 Bc4 Nc6 Qh5 Nf6 Qxf7#"},
        {"a start from a FEN with black to move",
         "[Event \"h\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 3 31\"]\n\n"
         "31... Kd7 32. e4 *\n",
         "Kd7 e4"},
        {"Chess960 named as the field names it",
         "[Variant \"fischerandom\"]\n"
         "[FEN \"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1\"]\n\n1. O-O O-O-O *\n",
         "O-O O-O-O"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.file("in.pgn");
        writeFile(in, c.pgn);
        int status = -1;
        const std::string out = annotate(in + " --nodes 500", &status);
        EXPECT_EQ(status, 0);
        std::string moves;
        for (const std::string& m : mainLine(out)) moves += (moves.empty() ? "" : " ") + m;
        EXPECT_EQ(moves, c.moves) << out;
    }
}

// What was in the file stays: comments, marks and variations, in export form.
TEST(Annotate, KeepsWhatTheGameHad) {
    int status = -1;
    const std::string out = annotate(FIXTURE + " --nodes 3000", &status);
    // Lines are wrapped where the words fall: one line, to look for text.
    std::string first = splitGames(out).at(0);
    for (char& c : first)
        if (c == '\n') c = ' ';
    for (const char* kept : {"{The opening}", "(3... Nf6 4. O-O (4. d3) 4... Nxe4)", "8... O-O $1",
                             "{the usual}", "{Breyer}", "[Round \"1\"]", "9... Nb8 $5"})
        EXPECT_NE(first.find(kept), std::string::npos) << kept << "\n" << first;
    EXPECT_NE(out.find("[White \"M\xC3\xBCller, J\xC3\xB6rg\"]"), std::string::npos)
        << "Latin-1 read as such";
    EXPECT_NE(out.find("[SetUp \"1\"]\n[FEN \"8/8/4k3"), std::string::npos)
        << "SetUp added before FEN";
}

// A game that cannot be read is named with its reason; the others are annotated and the run
// ends with status 1.
TEST(Annotate, ReportsAnUnreadableGameAndAnnotatesTheRest) {
    int status = -1;
    const std::string errors =
        runToolsErrors("annotate " + FIXTURE + " --nodes 500 -o /dev/null", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("game 5 (Event \"Typo\", White \"Sloppy\", Black \"Scribe\") skipped: "
                          "2. Ke3 is not legal"),
              std::string::npos)
        << errors;
    const std::string out = annotate(FIXTURE + " --nodes 500");
    EXPECT_EQ(splitGames(out).size(), 5u);
    EXPECT_EQ(out.find("Typo"), std::string::npos);
    struct Case {
        const char* pgn;
        const char* reason;
    } cases[] = {
        {"[Event \"x\"]\n\n1. e4 e5 (1... c5 *\n", "a result inside a variation"},
        {"[Event \"x\"]\n\n1. e4 e5 (1... c5\n", "not closed"},
        {"[Event \"x\"]\n\n1. e4 e5) *\n", "closes no variation"},
        {"[Event \"x\"]\n[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n\n*\n", "bad FEN"},
        {"[Event \"x\"]\n[Variant \"crazyhouse\"]\n\n1. e4 *\n", "is not chess"},
        {"[Event \"x\"]\n\n1. e4 hello *\n", "1... hello is not a move"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        writeFile(dir.file("bad.pgn"), c.pgn);
        const std::string why =
            runToolsErrors("annotate " + dir.file("bad.pgn") + " --nodes 500", &status);
        EXPECT_EQ(status, 1) << c.pgn;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.pgn << why;
    }
}

// A queen left to a knight gets "??" with the better move, the move that misses taking it
// gets a mark and the capture as its variation; a quiet drawn game gets no blunder.
TEST(Annotate, MarksABlunderWithTheBetterLine) {
    TempDir dir;
    writeFile(dir.file("games.pgn"),
              "[Event \"hanging\"]\n\n1. e4 e5 2. Nf3 Qh4 3. Nc3 *\n\n"
              "[Event \"quiet\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Nc3 Nf6 4. Bb5 Bb4 5. O-O O-O "
              "6. d3 d6 1/2-1/2\n");
    int status = -1;
    const std::vector<std::string> games =
        splitGames(annotate(dir.file("games.pgn") + " --nodes 20000", &status));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(games.size(), 2u);
    const std::string& hanging = games[0];
    EXPECT_NE(hanging.find("2... Qh4 $4 {[%eval"), std::string::npos) << hanging;
    EXPECT_NE(hanging.find("Corvanth: Blunder."), std::string::npos) << hanging;
    EXPECT_NE(hanging.find("(3. Nxh4 {[%eval"), std::string::npos) << hanging;
    EXPECT_NE(hanging.find("[BlackBlunders \"1\"]"), std::string::npos) << hanging;
    EXPECT_EQ(games[1].find("$4"), std::string::npos) << games[1];
    EXPECT_NE(games[1].find("[WhiteBlunders \"0\"]"), std::string::npos) << games[1];
    EXPECT_NE(games[1].find("[BlackBlunders \"0\"]"), std::string::npos) << games[1];
}

// Evaluations for white in pawns, mates as "#N"; a mate on the board gets none.
TEST(Annotate, WritesEvaluationsAsTheServersDo) {
    TempDir dir;
    writeFile(dir.file("mate.pgn"),
              "[Event \"m\"]\n\n1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n");
    const std::string out = annotate(dir.file("mate.pgn") + " --nodes 20000");
    EXPECT_NE(out.find("3... Nf6 $4 {[%eval #1]"), std::string::npos) << out;
    EXPECT_NE(out.find("4. Qxf7# 1-0"), std::string::npos) << out;
    EXPECT_NE(out.find("1. e4 {[%eval 0."), std::string::npos) << out;
}

// Use NNUE=true has the network score the moves, not the hand-written evaluation.
TEST(Annotate, TheNetworkEvaluatesWhenAskedTo) {
    TempDir dir;
    writeFile(dir.file("game.pgn"),
              "[Event \"n\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 *\n");
    auto evals = [&](const std::string& extra) {
        std::string out = annotate(dir.file("game.pgn") + " --nodes 5000" + extra);
        for (char& c : out) c = c == '\n' ? ' ' : c;  // comments are wrapped
        std::vector<std::string> found;
        for (size_t at = out.find("[%eval "); at != std::string::npos;
             at = out.find("[%eval ", at + 1))
            found.push_back(out.substr(at, out.find(']', at) - at));
        return found;
    };
    const std::vector<std::string> hand = evals(""), net = evals(" 'Use NNUE=true'");
    ASSERT_GE(hand.size(), 8u);
    ASSERT_GE(net.size(), 8u);
    EXPECT_NE(hand, net);
}

// The same file from --jobs 4 and from --jobs 1, and from three shards put back in order; a
// second run over its own output writes that output again.
TEST(Annotate, JobsShardsAndSecondRunsWriteTheSameGames) {
    int status = -1;
    const std::string one = annotate(FIXTURE + " --nodes 3000 --jobs 1 --threads 1");
    const std::string four = annotate(FIXTURE + " --nodes 3000 --jobs 4 --threads 1");
    EXPECT_EQ(four, one);
    std::vector<std::vector<std::string>> shards;
    for (int k = 1; k <= 3; ++k)
        shards.push_back(
            splitGames(annotate(FIXTURE + " --nodes 3000 --shard " + std::to_string(k) + "/3")));
    // Game n of the input is in shard (n - 1) % 3 + 1; the unreadable fifth leaves a gap there.
    std::vector<std::string> all = splitGames(one);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(shards[0], (std::vector<std::string>{all[0], all[3]}));
    EXPECT_EQ(shards[1], (std::vector<std::string>{all[1]}));
    EXPECT_EQ(shards[2], (std::vector<std::string>{all[2], all[4]}));

    TempDir dir;
    writeFile(dir.file("once.pgn"), one);
    const std::string twice = annotate(dir.file("once.pgn") + " --nodes 3000", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(twice, one);
    // Other limits replace the first run's annotations rather than adding to them.
    const std::string other = annotate(dir.file("once.pgn") + " --nodes 600");
    EXPECT_EQ(other, annotate(FIXTURE + " --nodes 600"));
}

TEST(Annotate, StartPlyLeavesTheOpeningAlone) {
    TempDir dir;
    writeFile(dir.file("g.pgn"), "[Event \"s\"]\n\n1. e4 e5 2. Nf3 Qh4 3. Nxh4 *\n");
    const std::string out = annotate(dir.file("g.pgn") + " --nodes 20000 --start-ply 4");
    EXPECT_NE(out.find("2. Nf3 Qh4 $4 {[%eval"), std::string::npos) << out;
    EXPECT_EQ(out.find("1. e4 {"), std::string::npos) << out;
}

// Every file written reads back in pgn-extract without a complaint, and it finds every game.
TEST(Annotate, PgnExtractReadsTheOutput) {
    if (pgnExtract().empty()) GTEST_SKIP() << "pgn-extract is not installed";
    TempDir dir;
    for (const char* args :
         {" --nodes 3000", " --nodes 3000 --multipv 3", " --depth 3 --start-ply 3"}) {
        SCOPED_TRACE(args);
        const std::string out = dir.file("out.pgn");
        runTools("annotate " + FIXTURE + args + " -o " + out);
        EXPECT_EQ(pgnExtractComplaints(out), "");
        EXPECT_EQ(splitGames(readFile(out)).size(), 5u);
    }
    writeFile(dir.file("typo.pgn"), "[Event \"x\"]\n\n1. e4 e5 2. Ke3 *\n");
    EXPECT_NE(pgnExtractComplaints(dir.file("typo.pgn")), "") << "the check sees a bad game";
}

TEST(Annotate, CommandLine) {
    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"--nodes 100 --depth 3", 2, "one of --depth"},
        {"--shard 0/3", 2, "--shard takes I/N"},
        {"--shard 4/3", 2, "--shard takes I/N"},
        {"--shard 1", 2, "--shard takes I/N"},
        {"--jobs 0", 2, "--jobs takes a whole number"},
        {"Threads=2", 2, "use --threads"},
        {"--colour white", 2, "unknown flag"},
        {"missing.pgn", 1, "cannot open missing.pgn"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string errors = runToolsErrors(std::string("annotate ") + c.args, &status);
        EXPECT_EQ(status, c.status) << c.args;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.args << ": " << errors;
    }
    // Standard input, and nothing on standard error when it is not a terminal.
    int status = -1;
    const std::string quiet = shell("printf '1. e4 e5 *\\n' | " + std::string(CORVANTH_TOOLS) +
                                        " annotate - --nodes 500 2>&1 >/dev/null",
                                    &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(quiet, "");
    TempDir dir;
    writeFile(dir.file("a.pgn"), "1. e4 *\n");
    EXPECT_NE(runToolsErrors("annotate " + dir.file("a.pgn") + " -o " + dir.file("a.pgn"), &status)
                  .find("is the input"),
              std::string::npos);
    EXPECT_EQ(readFile(dir.file("a.pgn")), "1. e4 *\n");
}

}  // namespace
