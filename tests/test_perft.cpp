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

// One position of a suite. The counts keep the file's order and may come out empty, which
// readSuite lets through so that checkSuite can name the FEN at fault.
struct PerftLine {
    std::string fen;
    std::vector<std::pair<int, uint64_t>> counts;  // (depth, leaves)
};

std::vector<PerftLine> readSuite(const char* file) {
    std::vector<PerftLine> suite;
    // The path starts from the source directory, not from wherever the test is run. If the file
    // cannot be opened, the first getline fails and the suite comes back empty, which checkSuite's
    // size check turns into a failure.
    std::ifstream in(std::string(CORVANTH_SOURCE_DIR) + "/bench/" + file);
    std::string line;
    while (std::getline(in, line)) {
        size_t semi = line.find(" ;");
        if (semi == std::string::npos || line[0] == '#') continue;
        PerftLine p{line.substr(0, semi), {}};
        // Skipping both characters of the separator leaves "D1 20 ;D2 400" of a line ending in "
        // ;D1 20 ;D2 400", and cutting that at each ';' gives one field per depth.
        std::istringstream fields(line.substr(semi + 2));
        std::string field;
        while (std::getline(fields, field, ';')) {
            int depth = 0;
            unsigned long long count = 0;
            // Both numbers must be read for a field to count: "D3 8902 " gives {3, 8902}, while a
            // field of another form is passed over without an error.
            if (sscanf(field.c_str(), " D%d %llu", &depth, &count) == 2)
                p.counts.push_back({depth, count});
        }
        suite.push_back(p);
    }
    return suite;
}

// Every line of a suite up to MAX_TEST_NODES; returns how many counts were compared.
int checkSuite(const char* file, bool chess960) {
    const std::vector<PerftLine> suite = readSuite(file);
    EXPECT_GE(suite.size(), 6u);
    int run = 0;
    for (const PerftLine& p : suite) {
        EXPECT_FALSE(p.counts.empty()) << p.fen;
        Position& pos = setPosition(p.fen.c_str(), chess960);
        // perft works on this one position for each depth, so the key taken here must be found
        // again afterwards; a move not fully taken back would also spoil the next depth.
        const uint64_t key = pos.hash;
        for (auto [depth, count] : p.counts) {
            // The expected count decides, not the depth, so a position with few moves is searched
            // deeper than a crowded one. A count of exactly 1000000 is still run.
            if (count > MAX_TEST_NODES) continue;
            EXPECT_EQ(perft(pos, depth), count) << p.fen << " depth " << depth;
            ++run;
        }
        EXPECT_EQ(pos.hash, key);
        EXPECT_EQ(pos.historyCount, 0);
    }
    return run;
}

// The number of comparisons is checked as well as their results: if fields stopped parsing or the
// limit shut most of them out, the test would fail instead of passing on a few.
TEST(Perft, SuiteCountsAtShallowDepths) { EXPECT_GE(checkSuite("perft.epd", false), 25); }

// Chess960 counts: start arrays, each shape of castling, and the published suite; where each
// count comes from is noted in the file.
TEST(Perft, Chess960SuiteCountsAtShallowDepths) { EXPECT_GE(checkSuite("perft960.epd", true), 60); }

TEST(Tools, BoardCommands) {
    struct Case {
        const char* args;
        const char* output;
    };
    // The output must match to the last newline. For the exchanges, d4xe5 wins a knight at 325 and
    // loses the pawn at 100 to d6xe5, hence 225. In the last row White castles by g1b1, king to c1
    // and rook to d1, then Black's O-O leaves the king on g8 and brings the rook to f8; the rights
    // of both sides are gone and both counters stand at 2.
    const Case cases[] = {
        {"perft startpos 3", "8902\n"},
        {"perft 'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -' 2", "2039\n"},
        {"key startpos", "key 0x463b96181691fc9c\npawnkey 0x37fc40da841e1692\n"},
        // Both counters come back; an en-passant square no pawn can use is dropped.
        {"fen '4k3/8/8/8/4P3/8/8/4K3 b - e3 5 40'", "4k3/8/8/8/4P3/8/8/4K3 b - - 5 40\n"},
        {"fen '4k3/8/8/8/4P3/8/8/4K3 b - -'", "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1\n"},
        // Moves in either notation move the counters on.
        {"fen startpos e4 e7e5 Nf3",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2\n"},
        {"see '4k3/8/3p4/4n3/3P4/8/8/4K3 w - -' d4e5", "225\n"},
        {"see '4k3/8/3p4/4n3/3P4/8/8/4K3 w - -' dxe5", "225\n"},
        // Chess960 on request, wherever the flag stands.
        {"perft 'bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9' 3 --chess960",
         "12189\n"},
        {"perft --chess960 '1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1' 1", "24\n"},
        {"fen '1r4kr/8/8/8/8/8/8/1R4KR w KQkq - 0 1' O-O --chess960",
         "1r4kr/8/8/8/8/8/8/1R3RK1 b hb - 1 1\n"},
        {"fen '1r4kr/8/8/8/8/8/8/1R4KR w KQkq - 0 1' g1b1 O-O --chess960",
         "1r3rk1/8/8/8/8/8/8/2KR3R w - - 2 2\n"},
    };
    for (const Case& c : cases) {
        int status = -1;
        EXPECT_EQ(runTools(std::string(c.args), &status), c.output) << c.args;
        EXPECT_EQ(status, 0) << c.args;
    }

    int status = -1;
    std::string divide = runTools("divide startpos 2", &status);
    EXPECT_EQ(status, 0);
    // rfind with position 0 matches at the start of the text only, so these must be the first two
    // lines. The total comes last: 20 replies to each of 20 first moves make 400.
    EXPECT_EQ(divide.rfind("b1a3: 20\nb1c3: 20\n", 0), 0u) << divide;
    EXPECT_NE(divide.find("\ne2e4: 20\n"), std::string::npos);
    EXPECT_EQ(divide.substr(divide.size() - 4), "400\n");
    divide = runTools("divide '1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1' 2 --chess960", &status);
    EXPECT_EQ(status, 0);
    // In Chess960 castling is written as the king taking its own rook, here from g1 to h1 and from
    // g1 to b1.
    EXPECT_NE(divide.find("\ng1h1: "), std::string::npos) << divide;
    EXPECT_NE(divide.find("\ng1b1: "), std::string::npos) << divide;
    EXPECT_EQ(divide.substr(divide.size() - 4), "479\n");

    // The key and see commands take Chess960 too: rook files and KQkq name the same rights.
    std::string byFiles =
        runTools("key '1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1' --chess960", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(byFiles.rfind("key 0x", 0), 0u) << byFiles;
    EXPECT_EQ(runTools("key --chess960 '1r4kr/8/8/8/8/8/8/1R4KR w KQkq - 0 1'"), byFiles);
    // Without this the two equal keys would also pass if castling rights never entered the key.
    EXPECT_NE(runTools("key --chess960 '1r4kr/8/8/8/8/8/8/1R4KR w - - 0 1'"), byFiles);
    // Nothing defends b8, as Black's king on g8 stands between the two rooks, so the exchange wins
    // the whole rook, 500.
    EXPECT_EQ(runTools("see --chess960 '1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1' b1b8", &status),
              "500\n");
    EXPECT_EQ(status, 0);

    for (const char* bad :
         {"perft startpos x", "perft startpos", "see startpos e2e5", "fen '8/8/8/8 w - -'"}) {
        runTools(std::string(bad) + " >/dev/null 2>&1", &status);
        EXPECT_NE(status, 0) << bad;
    }
}

// Bad input is exit status 1 with what is wrong; a bad command line is 2 with the usage line.
TEST(Tools, BadInputNamesTheFault) {
    struct Case {
        const char* args;
        int status;
        const char* message;  // part of stderr
    };
    // Rows with status 0 are controls: they set an accepted command beside a refused one, such as
    // divide at depth 1 against depth 0, or KQkq with king and rooks on their usual squares
    // against KQkq with the rooks elsewhere.
    const Case cases[] = {
        {"perft 'rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -' 1", 1,
         "bad FEN: rank 8 has more than eight squares"},
        {"key '4k3/8/8/8/8/8/8/4K3 w - -'", 0, ""},
        {"key '8/8/8/8/8/8/8/4K3 w - -'", 1, "bad FEN: no black king"},
        {"fen '4k3/8/8/8/8/8/4R3/4K3 w - - 0 1'", 1, "the side not to move (black) is in check"},
        {"fen '8/8/8/8 w - -'", 1, "the placement has only 4 ranks"},
        {"fen '4k3/8/8/8/8/8/8/4K3 x - -'", 1, "side to move is 'x', expected w or b"},
        {"divide '4k3/8/8/8/8/8/8/4K3 w - -' 1", 0, ""},
        {"see startpos e2e5", 1, "no legal move here is e2e5"},
        {"see startpos e2-e9", 1, "cannot read the move 'e2-e9': expected SAN"},
        {"see '4k3/8/8/8/8/8/8/2N1K1N1 w - -' Ne2", 1, "Ne2 is ambiguous here: c1e2 or g1e2"},
        {"fen startpos e4 Ke2", 1, "no legal move here is Ke2"},
        {"perft startpos x", 2, "DEPTH takes a whole number from 0 to 20, not 'x'"},
        {"perft startpos -1", 2, "usage: corvanth-tools perft FEN DEPTH"},
        {"divide startpos 0", 2, "DEPTH takes a whole number from 1 to 20"},
        {"perft startpos", 2, "expected a FEN and a depth"},
        {"bench 5x", 2, "DEPTH takes a whole number"},
        {"eval startpos --deep", 2, "unknown flag --deep"},
        {"perft startpos 3 --bogus", 2, "unknown flag --bogus"},
        {"divide --depth startpos 3", 2, "unknown flag --depth"},
        {"fen startpos e4 --moves", 2, "unknown flag --moves"},
        {"key startpos --960", 2, "unknown flag --960"},
        {"see startpos e2e4 --x", 2, "unknown flag --x"},
        {"bench --depth 3", 2, "unknown flag --depth"},
        {"evalbench --passes", 2, "unknown flag --passes"},
        {"bench 1 Hash=abc", 2, "Hash takes a whole number, not 'abc'"},
        {"bench 1 'Null Move Pruning=maybe'", 2,
         "Null Move Pruning takes true or false, not 'maybe'"},
        {"bench 1 'Clear Hash=1'", 2, "Clear Hash takes no value"},
        // Chess960 castling, by rook files or by KQkq off the corners, needs the flag; letters
        // that name nothing are refused either way.
        {"perft '1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1' 1", 1,
         "castling field 'HBhb' is Chess960 castling (add --chess960)"},
        {"fen 'bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9'", 1,
         "castling field 'KQkq' is Chess960 castling (add --chess960)"},
        {"key '1r4kr/8/8/8/8/8/8/1R4KR w Kq - 0 1'", 1, "castling field 'Kq' is Chess960 castling"},
        {"fen 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ZZ - 0 1'", 1,
         "castling field 'ZZ': 'Z' is not a castling letter"},
        {"fen 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq1 - 0 1' --chess960", 1,
         "castling field 'KQkq1': '1' is not a castling letter"},
        {"fen 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1'", 0, ""},
        {"fen 'r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1'", 0, ""},
        {"evalbench 0", 2, "PASSES takes a whole number"},
        {"shuffle startpos", 2, "unknown command: shuffle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        int status = -1;
        std::string errors = runToolsErrors(c.args, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        // An empty message is found in any text, so for a status of 0 the search above proves
        // nothing and stderr has to be compared with the empty string.
        if (c.status == 0) {
            EXPECT_EQ(errors, "");
        }
    }
}

}  // namespace
