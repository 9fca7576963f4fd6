// The datagen and datainfo commands of corvanth-tools: tiny generation runs read back through
// the record library and checked against the engine's own positions.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nnue/network.h"
#include "positionrecord.h"
#include "support.h"
#include "trainingdata.h"

namespace {

std::vector<TrainingPosition> readRecords(const std::string& path, size_t* partial = nullptr) {
    std::vector<TrainingPosition> out;
    RecordReader r;
    EXPECT_TRUE(recordReaderOpen(r, path.c_str())) << path;
    uint8_t buffer[64 * RECORD_BYTES];
    while (size_t n = recordRead(r, buffer, 64)) {
        for (size_t k = 0; k < n; ++k) {
            TrainingPosition p;
            EXPECT_TRUE(recordUnpack(buffer + k * RECORD_BYTES, p)) << "record " << out.size();
            out.push_back(p);
        }
    }
    if (partial) *partial = r.partialBytes;
    recordReaderClose(r);
    return out;
}

// The number after `label` in the tools' report, or -1.
double reported(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    size_t start = text.rfind(' ', at - 2);
    return std::stod(text.substr(start + 1, at - start - 1));
}

std::string datagen(const std::string& args, int* status) {
    return runToolsErrors("datagen " + args, status);
}

// Every record is a legal, quiet position of a finished game, scored without a mate score.
TEST(Datagen, RecordsAreQuietPositionsWithSearchScores) {
    for (bool chess960 : {false, true}) {
        SCOPED_TRACE(chess960 ? "Chess960" : "standard");
        TempDir dir;
        const std::string out = dir.file("games.bin");
        int status = -1;
        const std::string report =
            datagen("--out " + out + " --games 3 --threads 2 --nodes 400 --seed 5" +
                        (chess960 ? " --chess960" : ""),
                    &status);
        ASSERT_EQ(status, 0) << report;
        const std::vector<TrainingPosition> records = readRecords(out);
        ASSERT_GT(records.size(), 20u);
        EXPECT_EQ(reported(report, "positions,"), double(records.size())) << report;
        // The soft limit ends a search only after the iteration that passed it.
        EXPECT_GE(reported(report, "nodes each"), 400) << report;

        int offStandardSquares = 0;
        for (const TrainingPosition& p : records) {
            const std::string fen = recordFen(p);
            SCOPED_TRACE(fen);
            Position& pos = setPosition(fen.c_str(), chess960);
            EXPECT_FALSE(inCheck(pos));
            EXPECT_LT(std::abs(p.score), MATE_BOUND);
            EXPECT_LE(p.result, RESULT_WIN);
            // The FEN of the record is the whole record but for score and result.
            uint8_t again[RECORD_BYTES], original[RECORD_BYTES];
            ASSERT_TRUE(recordPack(recordOfPosition(pos, p.score, p.result), again));
            ASSERT_TRUE(recordPack(p, original));
            if (chess960) {
                // Castling rights of Chess960 go by the rook's file, which the letters lose.
                EXPECT_EQ(0, memcmp(again, original, 29));
            } else {
                EXPECT_EQ(0, memcmp(again, original, RECORD_BYTES));
            }
            // A white piece on the first rank where the standard array has none of its kind.
            const char standard[] = "RNBQKBNR";
            for (int k = 0; k < p.count; ++k)
                if (p.square[k] < 8 && p.code[k] > 0 && p.code[k] < 6 &&
                    "PNBRQK"[p.code[k]] != standard[p.square[k]])
                    ++offStandardSquares;
        }
        if (chess960) {
            EXPECT_GT(offStandardSquares, 0) << "the games start from the standard array";
        }
    }
}

// Games depend on the seed and their number only, and are written in their order.
TEST(Datagen, SameFileOnAnyThreadCountAndWholeGamesAtAPositionLimit) {
    TempDir dir;
    auto run = [&](const std::string& name, const std::string& args) {
        int status = -1;
        const std::string report =
            datagen("--out " + dir.file(name) + " --nodes 300 " + args, &status);
        EXPECT_EQ(status, 0) << report;
        return readFile(dir.file(name));
    };
    const std::string one = run("one.bin", "--games 4 --threads 1 --seed 3");
    const std::string three = run("three.bin", "--games 4 --threads 3 --seed 3");
    EXPECT_EQ(one, three);
    EXPECT_NE(one, run("other.bin", "--games 4 --threads 1 --seed 4"));
    ASSERT_GT(one.size(), 60 * RECORD_BYTES);

    // The game that reaches the limit is written whole, the ones after it not at all.
    const std::string limited = run("limited.bin", "--positions 60 --threads 3 --seed 3");
    EXPECT_GE(limited.size(), 60 * RECORD_BYTES);
    EXPECT_LT(limited.size(), one.size());
    EXPECT_EQ(limited, one.substr(0, limited.size()));
}

// Use NNUE=true generates with the embedded network: other scores and games than the
// hand-written evaluation gives, and still the same file on any thread count.
TEST(Datagen, UseNnueGeneratesWithTheNetwork) {
    if (NNUE_EMBEDDED_SIZE == 0) GTEST_SKIP() << "this build has no network of its own";
    TempDir dir;
    auto run = [&](const std::string& name, const std::string& args) {
        int status = -1;
        const std::string report =
            datagen("--out " + dir.file(name) + " --nodes 300 --games 3 --seed 5 " + args, &status);
        EXPECT_EQ(status, 0) << report;
        return readFile(dir.file(name));
    };
    const std::string net = run("net.bin", "--threads 1 'Use NNUE=true'");
    ASSERT_GT(net.size(), 30 * RECORD_BYTES);
    EXPECT_NE(net, run("hand.bin", "--threads 1"));
    EXPECT_EQ(net, run("net2.bin", "--threads 2 'Use NNUE=true'"));
}

// A run appends after the whole records of the file, cutting off a record a stopped run left
// half written, and plays other games than the run before.
TEST(Datagen, AppendingAfterACutOffRecordKeepsTheRecordsAligned) {
    TempDir dir;
    const std::string out = dir.file("data.bin");
    int status = -1;
    datagen("--out " + out + " --games 1 --nodes 300 --seed 9", &status);
    ASSERT_EQ(status, 0);
    const std::string first = readFile(out);
    ASSERT_GT(first.size(), 0u);
    writeFile(out, first + std::string(13, '\x05'));
    const std::string report = datagen("--out " + out + " --games 1 --nodes 300 --seed 9", &status);
    ASSERT_EQ(status, 0) << report;
    EXPECT_NE(report.find("partial record of 13 bytes"), std::string::npos) << report;
    const std::string both = readFile(out);
    EXPECT_EQ(both.size() % RECORD_BYTES, 0u);
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_NE(both.substr(first.size()), first) << "the second run replayed the first game";
    size_t partial = 1;
    EXPECT_EQ(readRecords(out, &partial).size(), both.size() / RECORD_BYTES);
    EXPECT_EQ(partial, 0u);
}

// SIGINT and SIGTERM end a run without a limit: whole games written, the exit status 0.
TEST(Datagen, ASignalEndsTheRunWithWholeGames) {
    for (const char* signal : {"INT", "TERM"}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const std::string out = dir.file("run.bin");
        const std::string script = std::string(CORVANTH_TOOLS) + " datagen --out " + out +
                                   " --threads 2 --nodes 300 2>" + dir.file("err") +
                                   " & p=$!; sleep 1; kill -" + signal + " $p; wait $p; echo $?";
        FILE* f = popen(script.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char status[16] = {};
        ASSERT_NE(fgets(status, sizeof status, f), nullptr);
        pclose(f);
        EXPECT_STREQ(status, "0\n");
        const std::string report = readFile(dir.file("err"));
        EXPECT_NE(report.find("stopped: the games in play were left out"), std::string::npos)
            << report;
        const std::string bytes = readFile(out);
        EXPECT_EQ(bytes.size() % RECORD_BYTES, 0u);
        EXPECT_EQ(readRecords(out).size(), bytes.size() / RECORD_BYTES);
        EXPECT_EQ(reported(report, "positions,"), double(bytes.size() / RECORD_BYTES)) << report;
    }
}

TEST(Datagen, RefusesBadArguments) {
    TempDir dir;
    const std::string out = " --out " + dir.file("x.bin");
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"--games 1", "--out FILE is needed"},
        {"--threads 0" + out, "--threads takes a whole number from 1 to 256"},
        {"--nodes many" + out, "--nodes takes a whole number"},
        {"--nodes 100 --max-nodes 50" + out, "--max-nodes is below --nodes"},
        {"--speed 3" + out, "unknown flag --speed"},
        {out + " --seed", "--seed needs a value"},
        {out + " Threads=4", "use --threads and --hash, not Threads"},
        {out + " Nonsense=1", "unknown option Nonsense"},
        {out + " Hash", "expected NAME=VALUE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        int status = 0;
        const std::string errors = datagen(c.args, &status);
        EXPECT_EQ(status, 2);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_NE(errors.find("usage: corvanth-tools datagen --out FILE"), std::string::npos);
    }
}

TEST(Datainfo, CountsResultsScoresAndShowsPositions) {
    TempDir dir;
    const struct {
        const char* fen;
        int score;
        int result;
    } rows[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", -30, RESULT_DRAW},
        {"8/8/8/3k4/8/8/8/3KR3 w - - 12 1", 1500, RESULT_WIN},
        {"8/8/8/3k4/8/8/8/3KR3 b - - 12 1", -1500, RESULT_LOSS},
        {"8/8/8/3k4/8/8/8/3KR3 b - - 13 1", -1400, RESULT_LOSS},
    };
    std::string bytes;
    for (const auto& row : rows) {
        uint8_t b[RECORD_BYTES];
        ASSERT_TRUE(recordPack(recordOfPosition(setPosition(row.fen), row.score, row.result), b));
        bytes.append(reinterpret_cast<const char*>(b), RECORD_BYTES);
    }
    std::string broken = bytes.substr(0, RECORD_BYTES);
    broken[31] = 9;  // another version
    writeFile(dir.file("a.bin"), bytes + broken + "12345");
    int status = -1;
    const std::string info = runTools("datainfo " + dir.file("a.bin") + " --fens 2", &status);
    EXPECT_EQ(status, 0);
    for (const char* expected :
         {"a.bin: 5 records and a cut-off record of 5 bytes, 1 unreadable",
          "side to move: white 25.0 %, black 75.0 %",
          "result for the side to move: win 25.0 %, draw 25.0 %, loss 50.0 %",
          "result: white won 75.0 %, draw 25.0 %, black won 0.0 %", "below -1000       50.0 %",
          "-100 to -26       25.0 %", "1000 and above    25.0 %",
          "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1  score -30  result draw",
          "8/8/8/3k4/8/8/8/3KR3 w - - 12 1  score 1500  result win"})
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
    EXPECT_EQ(info.find("3KR3 b - - 12 1"), std::string::npos) << "more than --fens positions";

    // Several files add up.
    writeFile(dir.file("b.bin"), bytes);
    const std::string two = runTools("datainfo " + dir.file("a.bin") + " " + dir.file("b.bin"));
    EXPECT_NE(two.find("all files: 9 records and a cut-off record of 5 bytes, 1 unreadable"),
              std::string::npos)
        << two;

    runTools("datainfo " + dir.file("missing.bin"), &status);
    EXPECT_EQ(status, 1);
    runTools("datainfo", &status);
    EXPECT_EQ(status, 2);
}

}  // namespace
