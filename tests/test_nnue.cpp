// The network: its file format, the forward pass against a plain computation, the per-ply
// sums against sums from scratch, and EvalFile in the engine program.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/tables.h"
#include "movegen/movegen.h"
#include "nnue/accumulator.h"
#include "nnue/network.h"
#include "support.h"

namespace {

// A network as plain numbers, written to bytes by hand, little-endian.
struct PlainNet {
    int hidden = 32;
    std::vector<int> w1, b1, w2;
    int32_t b2 = 0;
};

PlainNet randomNet(int hidden, uint32_t seed) {
    std::mt19937 rng(seed);
    PlainNet n;
    n.hidden = hidden;
    // The trainer's clips: |W1|, |B1| <= 1.98 * 255, |W2| <= 1.98 * 64.
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int k = 0; k < NNUE_INPUTS * hidden; ++k) n.w1.push_back(draw(-505, 505) / 4);
    for (int k = 0; k < hidden; ++k) n.b1.push_back(draw(-100, 400));
    for (int k = 0; k < 2 * hidden; ++k) n.w2.push_back(draw(-127, 127));
    n.b2 = draw(-40000, 40000);
    return n;
}

void put32(std::string& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out += char((v >> (8 * k)) & 0xFF);
}
void put16(std::string& out, int v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

std::string fileBytes(const PlainNet& n, uint32_t hash) {
    std::string out = "CVNN";
    for (uint32_t v : {1u, 768u, uint32_t(n.hidden), 1u, hash}) put32(out, v);
    for (int v : n.w1) put16(out, v);
    for (int v : n.b1) put16(out, v);
    for (int v : n.w2) put16(out, v);
    put32(out, uint32_t(n.b2));
    return out;
}
std::string fileBytes(const PlainNet& n) { return fileBytes(n, netArchHash(n.hidden)); }

Network loaded(const std::string& bytes) {
    Network net;
    EXPECT_EQ(netLoad(net, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
              NetError::None);
    return net;
}

// The score by the definition: sums in 64 bits over the board array, no vectors, no stack.
int plainScore(const PlainNet& n, const Position& pos) {
    std::vector<int64_t> acc[2];
    for (int p = 0; p < 2; ++p) {
        acc[p].assign(n.b1.begin(), n.b1.end());
        for (int s = 0; s < 64; ++s) {
            if (!pos.board[s]) continue;
            const int c = pieceColour(pos, s), t = pos.board[s] - 1;
            const int f = (c == p ? 0 : 384) + t * 64 + (p == 0 ? s : s ^ 56);
            for (int i = 0; i < n.hidden; ++i) acc[p][i] += n.w1[size_t(f) * n.hidden + i];
        }
    }
    int64_t sum = 0;
    for (int half = 0; half < 2; ++half) {
        const std::vector<int64_t>& a = acc[half == 0 ? pos.side : pos.side ^ 1];
        for (int i = 0; i < n.hidden; ++i) {
            const int64_t v = std::clamp<int64_t>(a[i], 0, 255);
            sum += v * v * n.w2[half * n.hidden + i];
        }
    }
    const int64_t out = (int64_t(int32_t(sum)) / 255 + n.b2) * 400 / (255 * 64);
    return int(std::clamp<int64_t>(out, -NNUE_EVAL_LIMIT, NNUE_EVAL_LIMIT));
}

const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/pPpp1ppp/8/3Pp3/8/8/PpPP1PPP/R3K2R w KQkq e6 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R b KQ - 3 8",
    "8/8/4k3/8/2K5/8/8/8 w - - 0 1",
    "2kr3r/ppp2ppp/2n5/8/8/2N5/PPP2PPP/2KR3R b - - 0 15",
};

}  // namespace

// The header fields and the weights sit where the format puts them, little-endian on every
// processor: a hand-made file reads back lane for lane.
TEST(NnueFile, HandWrittenBytesReadBackExactly) {
    EXPECT_EQ(netArchHash(256), 3595312478u);  // FNV-1a 32 of the 256-lane text
    EXPECT_EQ(netArchHash(32), 2027042728u);
    EXPECT_EQ(nnueFileSize(256), 394780u);
    PlainNet n = randomNet(32, 7);
    n.w1[5 * 32 + 3] = -2;
    n.w2[40] = -127;
    n.b2 = -123456789;
    const std::string bytes = fileBytes(n);
    ASSERT_EQ(bytes.size(), nnueFileSize(32));
    EXPECT_EQ(uint8_t(bytes[24 + 2 * (5 * 32 + 3)]), 0xFE);
    EXPECT_EQ(uint8_t(bytes[24 + 2 * (5 * 32 + 3) + 1]), 0xFF);
    const Network net = loaded(bytes);
    ASSERT_EQ(net.hidden, 32);
    for (size_t k = 0; k < n.w1.size(); ++k) ASSERT_EQ(net.w1()[k], n.w1[k]) << k;
    for (size_t k = 0; k < n.b1.size(); ++k) ASSERT_EQ(net.b1()[k], n.b1[k]) << k;
    for (size_t k = 0; k < n.w2.size(); ++k) ASSERT_EQ(net.w2()[k], n.w2[k]) << k;
    EXPECT_EQ(net.outBias, -123456789);
}

// A file that is not exactly a network of a size this engine takes is refused, and the network
// loaded before stays.
TEST(NnueFile, RefusesWhatDoesNotMatch) {
    const PlainNet n = randomNet(32, 1);
    const std::string good = fileBytes(n);
    struct Case {
        const char* what;
        std::string bytes;
        NetError error;
    };
    auto patched = [&](size_t at, uint32_t v) {
        std::string b = good;
        for (int k = 0; k < 4; ++k) b[at + k] = char((v >> (8 * k)) & 0xFF);
        return b;
    };
    PlainNet odd = randomNet(48, 1);
    const Case cases[] = {
        {"empty", "", NetError::Size},
        {"header only", good.substr(0, 24), NetError::Size},
        {"one byte short", good.substr(0, good.size() - 1), NetError::Size},
        {"one byte long", good + "x", NetError::Size},
        {"magic", "CVNM" + good.substr(4), NetError::Magic},
        {"version", patched(4, 2), NetError::Version},
        {"inputs", patched(8, 769), NetError::Shape},
        {"outputs", patched(16, 2), NetError::Shape},
        {"hash", patched(20, netArchHash(32) ^ 1), NetError::Hash},
        {"hash of another size", patched(20, netArchHash(64)), NetError::Hash},
        {"hidden size, file sized for it", fileBytes(odd), NetError::Hidden},
        {"hidden size zero", patched(12, 0), NetError::Hidden},
    };
    for (const Case& c : cases) {
        Network net = loaded(fileBytes(randomNet(64, 3)));
        std::string why;
        EXPECT_EQ(
            netLoad(net, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &why),
            c.error)
            << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(net.hidden, 64) << c.what;
    }
}

// Every instruction set of this processor gives the plain computation's score, on the file's
// own numbers; the sums from scratch and through a stack agree with it.
TEST(NnueForward, EveryKernelGivesThePlainScore) {
    boardInit();
    for (int hidden : {32, 256}) {
        const PlainNet n = randomNet(hidden, 11 + hidden);
        Network net = loaded(fileBytes(n));
        for (const NnueKernels* k : nnueKernelsAvailable()) {
            net.kernels = k;
            for (const char* fen : POSITIONS) {
                Position pos;
                ASSERT_TRUE(fenOk(positionFromFen(pos, fen)));
                const int expected = plainScore(n, pos);
                ASSERT_LT(std::abs(expected), NNUE_EVAL_LIMIT)
                    << "a fixture that saturates shows nothing";
                EXPECT_EQ(nnueEvaluateFresh(net, pos), expected) << k->name << " " << fen;
                NnueStack stack;
                EXPECT_EQ(nnueEvaluate(stack, net, pos), expected) << k->name << " " << fen;
            }
        }
    }
}

// Sums beyond 32 bits wrap alike in every instruction set: sums of the widest layer at its
// extremes, lanes far outside the clamp, and the largest output weights.
TEST(NnueForward, KernelsWrapAlikeAtTheExtremes) {
    const int n = NNUE_MAX_HIDDEN;
    std::mt19937 rng(5);
    std::vector<NnueBlock> us(n / 32), them(n / 32), w2(2 * n / 32);
    for (int i = 0; i < n; ++i) {
        const int pick = int(rng() % 4);
        us[i / 32].lane[i % 32] = int16_t(pick == 0 ? 255 : pick == 1 ? -32768 : int(rng()));
        them[i / 32].lane[i % 32] = int16_t(pick == 2 ? 32767 : int(rng() % 300));
    }
    for (int i = 0; i < 2 * n; ++i)
        w2[i / 32].lane[i % 32] = int16_t(i % 3 ? 127 : -int(rng() % 128));
    uint64_t plain = 0;
    for (int i = 0; i < 2 * n; ++i) {
        const int16_t a = i < n ? us[i / 32].lane[i % 32] : them[(i - n) / 32].lane[(i - n) % 32];
        const int64_t v = std::clamp<int>(a, 0, 255);
        plain += uint64_t(v * v * w2[i / 32].lane[i % 32]);
    }
    for (const NnueKernels* k : nnueKernelsAvailable())
        EXPECT_EQ(k->output(us[0].lane, them[0].lane, w2[0].lane, n), uint32_t(plain)) << k->name;
}

namespace {

struct WalkCounts {
    int evaluated = 0, saturated = 0, captures = 0, promotions = 0, castles = 0, enPassant = 0,
        nulls = 0;
};

// A random tree below pos, as a search walks it: a few children per node, each made and
// unmade, null moves now and then, and only some nodes evaluated, so that a node's slot is
// often brought up from an ancestor several plies up or left over from a sibling.
void walk(NnueStack& stack, const Network& net, Position& pos, std::mt19937& rng, int depth,
          WalkCounts& counts) {
    if (rng() % 3 != 0) {
        const int fresh = nnueEvaluateFresh(net, pos);
        ASSERT_EQ(nnueEvaluate(stack, net, pos), fresh) << positionToFen(pos);
        ++counts.evaluated;
        counts.saturated += std::abs(fresh) == NNUE_EVAL_LIMIT;
    }
    if (depth == 0) return;
    MoveList list;
    genLegal(pos, list);
    if (list.count == 0) return;
    if (rng() % 8 == 0 && !inCheck(pos)) {
        UndoInfo undo;
        makeNull(pos, undo);
        ++counts.nulls;
        walk(stack, net, pos, rng, depth - 1, counts);
        unmakeNull(pos, undo);
    }
    // Tactical moves first, so that every walk meets captures and promotions.
    std::stable_partition(list.moves, list.moves + list.count, [](const ScoredMove& m) {
        return isTactical(m.move) || isCastle(m.move);
    });
    for (int k = 0, tries = 0; k < list.count && tries < 3; ++k) {
        const Move m = list.moves[k].move;
        if (!isTactical(m) && !isCastle(m) && rng() % 4 != 0) continue;
        ++tries;
        counts.captures += moveCapt(m) != 0;
        counts.promotions += isPromotion(m);
        counts.castles += isCastle(m);
        counts.enPassant += isEnPassant(m);
        UndoInfo undo;
        make(pos, undo, m);
        walk(stack, net, pos, rng, depth - 1, counts);
        unmake(pos, undo);
    }
}

}  // namespace

// After any sequence of makes and unmakes the sums kept per ply equal sums from scratch:
// captures, promotions, both castlings, en passant, null moves, Chess960 castling where king
// and rook trade squares.
TEST(NnueAccumulator, IncrementalSumsEqualSumsFromScratch) {
    boardInit();
    const Network net = loaded(fileBytes(randomNet(64, 21)));
    struct Case {
        const char* fen;
        bool chess960;
    };
    const Case cases[] = {
        {"r3k2r/pPpp1ppp/8/3Pp3/8/8/PpPP1PPP/R3K2R w KQkq e6 0 1", false},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
        {"rk2r3/pppp1ppp/8/3Pp3/8/8/PPP2PPP/RK2R3 w KQkq e6 0 1", true},
        {"1r2k1r1/pPpppp1p/8/8/8/8/PpPPPP1P/1R2K1R1 w GBgb - 0 1", true},
    };
    WalkCounts counts;
    for (const Case& c : cases) {
        Position pos;
        ASSERT_TRUE(fenOk(positionFromFen(pos, c.fen, c.chess960))) << c.fen;
        const std::string start = positionToFen(pos);
        NnueStack stack;
        std::mt19937 rng(99);
        for (int round = 0; round < 4; ++round) walk(stack, net, pos, rng, 5, counts);
        EXPECT_EQ(positionToFen(pos), start);
    }
    // The walks met every kind of move whose pieces change.
    EXPECT_GT(counts.evaluated, 1000);
    EXPECT_LT(counts.saturated, counts.evaluated / 20);
    EXPECT_GT(counts.captures, 50);
    EXPECT_GT(counts.promotions, 20);
    EXPECT_GT(counts.castles, 20);
    EXPECT_GT(counts.enPassant, 2);
    EXPECT_GT(counts.nulls, 20);
}

// The engine's lines until the search of `commands` has answered, then quit: a quit sent with
// the commands would stop the search wherever it has got to.
std::vector<std::string> runSearch(const std::string& commands, const std::string& workDir = "") {
    EngineProcess p(workDir);
    size_t from = 0;
    for (size_t end; (end = commands.find('\n', from)) != std::string::npos; from = end + 1)
        p.send(commands.substr(from, end - from));
    std::vector<std::string> lines = p.readUntil("bestmove", 60000);
    p.send("quit");
    for (const std::string& l : p.readAll()) lines.push_back(l);
    return lines;
}

// EvalFile: a file that cannot serve says why in an info string, and the engine goes on with
// the embedded network, searching exactly as if EvalFile had never been set; a good file loads.
TEST(NnueUci, EvalFileErrorsKeepTheEmbeddedNetwork) {
    if (NNUE_EMBEDDED_SIZE == 0) GTEST_SKIP() << "this build has no network of its own";
    TempDir dir;
    const std::string good = fileBytes(randomNet(32, 4));
    writeFile(dir.file("short.nnue"), good.substr(0, good.size() - 2));
    writeFile(dir.file("text.nnue"), "not a network\n");
    writeFile(dir.file("good.nnue"), good);
    const std::string search =
        "setoption name Use NNUE value true\nposition startpos moves e2e4 c7c5\ngo depth 6\n";
    auto searchLines = [](const std::vector<std::string>& lines) {
        std::vector<std::string> kept;
        for (const std::string& l : lines)
            if (startsWith(l, "info depth") || startsWith(l, "bestmove")) {
                const size_t time = l.find(" time ");
                kept.push_back(time == std::string::npos ? l : l.substr(0, time));
            }
        return kept;
    };
    const std::vector<std::string> embedded = searchLines(runSearch(search));
    ASSERT_FALSE(embedded.empty());
    struct Case {
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {"missing.nnue", "cannot open"},
        {"short.nnue", "bytes, not the"},
        {"text.nnue", "not a network file"},
        {".", "cannot read"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines =
            runSearch(std::string("setoption name EvalFile value good.nnue\n") +
                          "setoption name EvalFile value " + c.file + "\n" + search,
                      dir.path);
        std::string told;
        for (const std::string& l : lines)
            if (startsWith(l, std::string("info string EvalFile ") + c.file)) told = l;
        EXPECT_NE(told.find(c.says), std::string::npos) << c.file << ": " << told;
        EXPECT_NE(told.find("the embedded network evaluates"), std::string::npos) << told;
        EXPECT_EQ(searchLines(lines), embedded) << c.file;
    }
    const std::vector<std::string> lines =
        runSearch("setoption name EvalFile value good.nnue\n" + search, dir.path);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "info string EvalFile good.nnue: network 32*2 loaded"),
              lines.end());
    EXPECT_NE(searchLines(lines), embedded);
}

// go names the evaluation in the log when Use NNUE is on, and only then; a limited strength
// keeps the hand-written one and searches exactly as without Use NNUE.
TEST(NnueUci, GoLogsTheEvaluationItUses) {
    if (NNUE_EMBEDDED_SIZE == 0) GTEST_SKIP() << "this build has no network of its own";
    struct Case {
        const char* options;
        const char* logged;  // the Evaluation line, or empty for none
    };
    const Case cases[] = {
        {"", ""},
        {"setoption name Use NNUE value true\n", "info string Evaluation: network embedded "},
        {"setoption name Use NNUE value true\nsetoption name UCI_LimitStrength value true\n",
         "info string Evaluation: hand-written (the strength levels use it)"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        runSearch(std::string(c.options) + "go depth 3\n", dir.path);
        const std::string log = readFile(dir.file("logfile.txt"));
        const size_t at = log.find("info string Evaluation");
        if (*c.logged == '\0') {
            EXPECT_EQ(at, std::string::npos) << log.substr(at == std::string::npos ? 0 : at, 80);
        } else {
            EXPECT_EQ(log.compare(at == std::string::npos ? 0 : at, strlen(c.logged), c.logged), 0)
                << c.options;
        }
    }
    auto bestAndNodes = [](const std::string& options) {
        std::vector<std::string> kept;
        for (const std::string& l :
             runSearch(options + "setoption name UCI_LimitStrength value true\nsetoption name "
                                 "Strength Seed value 5\ngo depth 3\n"))
            if (startsWith(l, "bestmove") || startsWith(l, "info depth")) {
                kept.push_back(l.substr(0, l.find(" time ")));
            }
        return kept;
    };
    const std::vector<std::string> handWritten = bestAndNodes("");
    ASSERT_GT(handWritten.size(), 1u);
    EXPECT_EQ(bestAndNodes("setoption name Use NNUE value true\n"), handWritten);
}
