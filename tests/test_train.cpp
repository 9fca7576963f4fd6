// The network trainer: the exported integer net against a reference computed here from the
// file's bytes and against the engine's own evaluation of it, the float net against it, the
// gradient against finite differences, the net file's layout and refusals, data loading, the
// fitted score scale, and a resumed run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nnue/accumulator.h"
#include "positionrecord.h"
#include "support.h"
#include "train/net.h"
#include "train/train.h"

namespace {

// The two sides to move both occur here, so the flipped view of the board is tested too. Tests
// pick entries 0 to 3 by index, so new positions belong at the end.
const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/8/4k3/8/2K5/3P4/8/8 b - - 0 1",
    "6k1/5ppp/8/8/8/8/1q3PPP/6K1 w - - 0 1",
};

// The result counts from 0 for a loss through 1 for a draw to 2 for a win, as materialRecords
// writes it. A failed pack is reported with EXPECT, because a fatal ASSERT needs a function that
// returns void.
std::vector<uint8_t> recordOf(const char* fen, int score = 0, int result = 1) {
    Position& pos = setPosition(fen);
    std::vector<uint8_t> bytes(RECORD_BYTES);
    EXPECT_TRUE(recordPack(recordOfPosition(pos, score, result), bytes.data()));
    return bytes;
}

// The position goes through a packed record, so readSample is exercised as well. The temporary
// vector lives until the full expression ends, which keeps the data pointer valid during the call.
Sample sampleOf(const char* fen, int score = 0, int result = 1) {
    Sample x;
    EXPECT_TRUE(readSample(recordOf(fen, score, result).data(), x));
    return x;
}

// A net with every parameter group away from zero, weights of a trained net's size.
FloatNet testNet(int hidden, uint64_t seed) {
    FloatNet net = makeNet(hidden);
    initNet(net, seed);
    // A second seed keeps these draws apart from those of initNet. The biases land between -0.2
    // and 0.8, so some neurons start below the clipped range and others inside it.
    std::mt19937_64 rng(seed + 1);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (size_t i = net.shape.b1(); i < net.shape.w2(); i++) net.p[i] = 0.3f + u(rng);
    net.p[net.shape.b2()] = 0.25f;
    return net;
}

// The bytes are widened to unsigned before shifting, since a high byte of 128 or more would
// otherwise shift into the sign bit of an int. FF FF FF FF comes out as -1.
int32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24);
}
// The cast through uint16_t to int16_t restores the sign: bytes 81 FF make 0xFF81, which is -127.
int16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return int16_t(uint16_t(b[at] | b[at + 1] << 8));
}

// The engine's integer evaluation, written out from the file's bytes and the board.
int referenceEval(const std::vector<uint8_t>& file, const Position& pos) {
    const int n = le32(file, 12);
    // Offsets in bytes: a 24-byte header, then 16-bit W1, B1 and W2, then one 32-bit B2. For n =
    // 16 they are 24, 24600, 24632 and 24696, and the file ends at 24700.
    const size_t w1 = 24, b1 = w1 + 2 * 768 * size_t(n), w2 = b1 + 2 * size_t(n),
                 b2 = w2 + 4 * size_t(n);
    // 64 bits are needed: with 256 neurons per half, 512 terms of 255 * 255 * 127 reach about 4.2
    // billion, beyond a 32-bit int.
    int64_t sum = 0;
    for (int half = 0; half < 2; half++) {
        // The first half of W2 belongs to the side to move and the second to its opponent, so the
        // same board scores differently when the move passes.
        const int persp = half == 0 ? pos.side : 1 - pos.side;
        for (int i = 0; i < n; i++) {
            int acc = le16(file, b1 + 2 * i);
            for (int s = 0; s < 64; s++) {
                if (!pos.board[s]) continue;
                const int colour = pieceColour(pos, s), type = pos.board[s] - PAWN;
                // Own pieces take features 0 to 383 and enemy pieces 384 to 767, with ranks
                // mirrored for side 1. A pawn of side 0 on square 12 is feature 12 to its owner
                // and 384 + (12 ^ 56) = 436 to the opponent.
                const int f = (colour == persp ? 0 : 384) + type * 64 + (persp == 0 ? s : s ^ 56);
                acc += le16(file, w1 + 2 * (size_t(f) * n + i));
            }
            const int v = std::clamp(acc, 0, 255);
            sum += int64_t(v) * v * le16(file, w2 + 2 * (size_t(half) * n + i));
        }
    }
    // The sum carries the scale 255 * 255 * 64, so one division by 255 must come before B2, which
    // is stored at 255 * 64, is added. Both divisions truncate toward zero, and exact equality
    // depends on this order. A value of 4080 is a quarter of full scale and gives 100.
    return int((sum / 255 + le32(file, b2)) * 400 / (255 * 64));
}

// The float net with its weights on the integer grid: the same function as the integer net.
FloatNet onGrid(const FloatNet& net) {
    FloatNet g = net;
    const QuantNet q = quantise(net);
    for (size_t i = 0; i < q.w1.size(); i++) g.p[g.shape.w1() + i] = q.w1[i] / float(QA);
    for (size_t i = 0; i < q.b1.size(); i++) g.p[g.shape.b1() + i] = q.b1[i] / float(QA);
    for (size_t i = 0; i < q.w2.size(); i++) g.p[g.shape.w2() + i] = q.w2[i] / float(QB);
    // B2 is added to products of an activation in steps of 1/QA and a weight in steps of 1/QB, so
    // its own step is 1/(QA * QB).
    g.p[g.shape.b2()] = float(q.b2) / float(QA * QB);
    return g;
}

// The net goes to disk and back, then three results are compared: the reference from the raw
// bytes, the integer net as loaded, and the float net. The integer pair must agree exactly; the
// float net gets a tolerance.
TEST(TrainNet, ExportedNetEvaluatesAsTheReferenceAndAsTheFloatNet) {
    for (int hidden : {16, 256}) {
        FloatNet net = testNet(hidden, 7);
        TempDir dir;
        std::string error;
        ASSERT_TRUE(writeNetFile(dir.file("t.nnue"), quantise(net), error)) << error;
        QuantNet loaded;
        ASSERT_TRUE(readNetFile(dir.file("t.nnue"), loaded, error)) << error;
        const std::string text = readFile(dir.file("t.nnue"));
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        const FloatNet grid = onGrid(net);
        Scratch s(hidden);
        for (const char* fen : FENS) {
            Sample x = sampleOf(fen);
            const int reference = referenceEval(bytes, setPosition(fen));
            EXPECT_EQ(quantEval(loaded, x), reference) << hidden << " " << fen;
            // On the grid only the two integer divisions differ: less than a centipawn.
            EXPECT_NEAR(forward(grid, x, s) * SCALE, float(reference), 1.05f)
                << hidden << " " << fen;
            // Off the grid, each weight is off by at most half a step: the bound of what that
            // does to the accumulators, the activations and the output.
            const float cp = forward(net, x, s) * SCALE;
            // One weight per piece plus the bias can each be half a step off, so 32 pieces give 33
            // * 0.5 / 255, about 0.065. The bound holds only while quantise clips nothing, because
            // a clipped weight is off by more.
            const float accError = (x.count + 1) * 0.5f / QA;
            float bound = 0.5f / (QA * QB);
            // This reads the accumulators of both halves as the last forward call left them in s,
            // so no other evaluation may come between that call and this loop.
            for (int i = 0; i < 2 * hidden; i++) {
                const float h = std::clamp(s.acc[i], 0.0f, 1.0f);
                // This is (h + e)^2 - h^2, the most the squared activation can move when its input
                // moves by e. Clamping cannot enlarge the error.
                const float hError = 2 * h * accError + accError * accError;
                bound +=
                    std::fabs(net.p[net.shape.w2() + i]) * hError + (h * h + hError) * 0.5f / QB;
            }
            // The extra centipawn covers the truncation of the integer divisions, which the bound
            // leaves out.
            EXPECT_NEAR(cp, float(reference), bound * SCALE + 1) << hidden << " " << fen;
        }
    }
}

// The engine reads the trainer's file and scores with it what the trainer's integer net scores.
TEST(TrainNet, TheEngineScoresAnExportedNetAsTheTrainerDoes) {
    for (int hidden : {32, 256}) {
        const QuantNet q = quantise(testNet(hidden, 11));
        const std::vector<uint8_t> bytes = netFileBytes(q);
        Network net;
        std::string why;
        ASSERT_EQ(netLoad(net, bytes.data(), bytes.size(), &why), NetError::None) << why;
        // Both arguments set up the same position, so the order in which the compiler evaluates
        // them does not matter.
        for (const char* fen : FENS)
            EXPECT_EQ(nnueEvaluateFresh(net, setPosition(fen)), quantEval(q, sampleOf(fen)))
                << hidden << " " << fen;
    }
}

TEST(TrainNet, GradientMatchesFiniteDifferences) {
    // Neurons inside the clipped range, always off (B1 -1) and always full (B1 2): the flat parts
    // of the activation must pass no gradient to W1 and B1. 64 takes the tiled sums.
    for (int hidden : {4, 64}) {
        FloatNet net = makeNet(hidden);
        std::mt19937_64 rng(3);
        std::uniform_real_distribution<float> u(-0.01f, 0.01f);
        // With 32 pieces, weights this small shift an accumulator by at most 0.32. Bias 0.5 stays
        // within 0.18 to 0.82, -1 stays below zero and 2 stays above one, so no neuron of these
        // kinds changes its kind.
        for (size_t i = net.shape.w1(); i < net.shape.b1(); i++) net.p[i] = u(rng);
        const float b1[] = {0.5f, 0.3f, -1.0f, 2.0f};
        const float w2[] = {0.8f, -0.6f, 0.5f, 0.4f, -0.7f, 0.9f, 0.3f, -0.2f};
        for (int i = 0; i < hidden; i++) net.p[net.shape.b1() + i] = b1[i % 4];
        // Dividing by hidden / 4 keeps the output of similar size for both widths: at 64 each kind
        // of neuron occurs 16 times as often at a sixteenth of the weight. The width must be a
        // multiple of 4.
        for (int i = 0; i < 2 * hidden; i++) net.p[net.shape.w2() + i] = w2[i % 8] / (hidden / 4);
        net.p[net.shape.b2()] = 0.1f;
        // The three samples cover a win, a draw and a loss, with both sides to move.
        const Sample xs[] = {sampleOf(FENS[1], 150, 2), sampleOf(FENS[2], -80, 1),
                             sampleOf(FENS[3], 300, 0)};
        // Both perspectives share W1, so a feature counts as active when either view of some
        // sample contains it.
        std::vector<bool> active(INPUTS, false);
        for (const Sample& x : xs)
            for (int k = 0; k < x.count; k++) active[x.input[0][k]] = active[x.input[1][k]] = true;
        const float k = 400, lambda = 0.5f;
        Scratch s(hidden);
        // With a buffer the gradients of the three samples add up in it, so it must start at zero;
        // with nullptr just the loss is computed. The sum is a double because the two losses of a
        // difference lie very close together.
        auto loss = [&](float* grad) {
            double sum = 0;
            for (const Sample& x : xs)
                sum += sampleLoss(net, x, k, sampleTarget(x, k, lambda), s, grad);
            return sum;
        };
        std::vector<float> grad(net.p.size(), 0.0f);
        loss(grad.data());
        size_t checked = 0;
        for (size_t j = 0; j < net.p.size(); j++) {
            const bool w1 = j < net.shape.b1();
            // W1 is stored feature by feature, so with 64 neurons parameter 130 is feature 2,
            // neuron 2. Counting from B1 suits W2 as well, since B1 holds exactly one entry per
            // neuron.
            const int neuron = int(w1 ? j % hidden : (j - net.shape.b1()) % hidden);
            if (w1 && !active[j / hidden]) {
                ASSERT_EQ(grad[j], 0.0f) << hidden << ": parameter " << j << " of an absent input";
                continue;
            }
            // W2 is not skipped here: a full neuron still passes its activation on, so its output
            // weight has a gradient worth checking.
            if ((w1 || j < net.shape.w2()) && neuron % 4 >= 2) {
                ASSERT_EQ(grad[j], 0.0f) << hidden << ": parameter " << j << " of a flat neuron";
                continue;
            }
            const float saved = net.p[j], e = 1e-3f;
            net.p[j] = saved + e;
            const double up = loss(nullptr);
            net.p[j] = saved - e;
            const double down = loss(nullptr);
            // The saved value is put back rather than e subtracted again, because float rounding
            // would otherwise leave a changed net for the parameters that follow.
            net.p[j] = saved;
            const double numeric = (up - down) / (2 * e);
            ASSERT_NEAR(grad[j], numeric, 1e-4 + 1e-2 * std::fabs(numeric))
                << hidden << ": parameter " << j;
            // Gradients below the absolute tolerance would pass even if sampleLoss returned zeros,
            // so they do not count as checked.
            if (std::fabs(numeric) > 1e-4) checked++;
        }
        EXPECT_GT(checked, size_t(hidden) * 20);  // the live neurons' active rows, the second layer
    }
}

TEST(TrainNet, FileLayoutAndRefusals) {
    FloatNet net = testNet(16, 11);
    net.p[net.shape.w1() + 5] = 5.0f;  // beyond the clip: the i16 lanes must not overflow
    net.p[net.shape.w2() + 3] = -3.0f;
    QuantNet q = quantise(net);
    // Unclipped, the values would be 5 * 255 = 1275 and -3 * 64 = -192. At 505, 32 pieces add up
    // to at most 16160, and 255 * 127 is 32385; both fit below 32767.
    EXPECT_EQ(q.w1[5], 505);
    EXPECT_EQ(q.w2[3], -127);
    const std::vector<uint8_t> bytes = netFileBytes(q);
    ASSERT_EQ(bytes.size(), 24 + 2 * (768 * 16 + 16 + 32) + 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CVNN");
    EXPECT_EQ(le32(bytes, 4), 1);
    EXPECT_EQ(le32(bytes, 8), 768);
    EXPECT_EQ(le32(bytes, 12), 16);
    EXPECT_EQ(le32(bytes, 16), 1);
    // FNV-1a of the architecture's text, worked out apart from the trainer.
    EXPECT_EQ(uint32_t(le32(bytes, 20)), 0xa918bc62u);
    // The hash depends on the hidden width. These fixed values catch a changed architecture text,
    // which would make the reader refuse files written before.
    EXPECT_EQ(architectureHash(256), 0xd64c1d5eu);
    EXPECT_EQ(architectureHash(512), 0x54a8c275u);
    EXPECT_EQ(le16(bytes, 24 + 2 * 5), 505);
    EXPECT_EQ(le32(bytes, bytes.size() - 4), q.b2);

    TempDir dir;
    std::string error;
    ASSERT_TRUE(writeNetFile(dir.file("a.nnue"), q, error)) << error;
    QuantNet back;
    ASSERT_TRUE(readNetFile(dir.file("a.nnue"), back, error)) << error;
    EXPECT_EQ(back.hidden, 16);
    EXPECT_EQ(back.w1, q.w1);
    EXPECT_EQ(back.b1, q.b1);
    EXPECT_EQ(back.w2, q.w2);
    EXPECT_EQ(back.b2, q.b2);

    struct Damage {
        const char* what;
        size_t at;   // byte to change, or SIZE_MAX to change the length
        int change;  // added to the byte, or to the length
    } damages[] = {
        {"magic", 0, 1},
        {"version", 4, 1},
        {"inputs", 8, 1},
        {"hidden (hash no longer fits)", 12, 16},
        {"outputs", 16, 1},
        {"hash", 20, 1},
        {"one byte short", SIZE_MAX, -1},
        {"one byte over", SIZE_MAX, 1},
    };
    // Each case damages a fresh copy of the good bytes, so one fault alone must cause the refusal.
    // The message is cleared first, so that text from an earlier case cannot satisfy the check.
    for (const Damage& d : damages) {
        std::vector<uint8_t> b = bytes;
        if (d.at == SIZE_MAX)
            b.resize(size_t(int(b.size()) + d.change));
        else
            b[d.at] = uint8_t(b[d.at] + d.change);
        writeFile(dir.file("bad.nnue"), std::string(b.begin(), b.end()));
        error.clear();
        EXPECT_FALSE(readNetFile(dir.file("bad.nnue"), back, error)) << d.what;
        EXPECT_FALSE(error.empty()) << d.what;
    }
    EXPECT_FALSE(readNetFile(dir.file("missing.nnue"), back, error));
}

// Random placements (not always legal: the net does not care) labelled by the material.
std::vector<uint8_t> materialRecords(size_t count, uint64_t seed) {
    std::mt19937_64 rng(seed);
    // Codes 0 to 5 are one colour's pawn to king and 6 to 11 the other's, so code % 6 indexes this
    // table. Kings count nothing.
    const int value[] = {1, 3, 3, 5, 9, 0};
    std::vector<uint8_t> out(count * RECORD_BYTES);
    for (size_t r = 0; r < count; r++) {
        bool used[64] = {};
        uint8_t codeAt[64];
        int balance = 0;
        auto place = [&](int code) {
            int s;
            // Squares are drawn until a free one turns up. At most 13 pieces are placed, so this
            // ends quickly.
            do s = int(rng() % 64);
            while (used[s]);
            used[s] = true;
            codeAt[s] = uint8_t(code);
            balance += (code < 6 ? 1 : -1) * value[code % 6];
        };
        place(5);
        place(11);
        for (int extra = int(rng() % 12); extra > 0; extra--)
            place(int(rng() % 5) + 6 * int(rng() % 2));
        TrainingPosition p;
        // Walking the board lists the squares in ascending order, whatever order they were placed
        // in, and reads codeAt only where a piece has set it.
        for (int s = 0; s < 64; s++)
            if (used[s]) {
                p.square[p.count] = uint8_t(s);
                p.code[p.count++] = codeAt[s];
            }
        p.side = uint8_t(rng() % 2);
        // Score and result are seen from the side to move. If side 0 is a rook up and side 1 is to
        // move, mine is -5, the score -500 and the result 0.
        const int mine = p.side == 0 ? balance : -balance;
        p.score = int16_t(100 * mine);
        p.result = uint8_t(mine > 0 ? 2 : mine < 0 ? 0 : 1);
        EXPECT_TRUE(recordPack(p, &out[r * RECORD_BYTES]));
    }
    return out;
}

TEST(TrainData, LoadingCountsRefusedAndCutOffRecords) {
    std::vector<uint8_t> bytes = materialRecords(3, 1);
    std::vector<uint8_t> bad = recordOf(FENS[0]);
    bad[31] = 2;  // another version
    bytes.insert(bytes.end(), bad.begin(), bad.end());
    bytes.insert(bytes.end(), 10, 0);  // a record cut off by a stop
    TempDir dir;
    writeFile(dir.file("d.bin"), std::string(bytes.begin(), bytes.end()));
    DataSet train, val;
    LoadCounts counts;
    std::string error;
    ASSERT_TRUE(loadRecords(dir.file("d.bin"), 0.0, train, val, counts, error)) << error;
    // The refused record is included in the total of four; the cut-off tail is counted apart.
    EXPECT_EQ(counts.records, 4u);
    EXPECT_EQ(counts.rejected, 1u);
    EXPECT_EQ(counts.partial, 1u);
    EXPECT_EQ(train.count(), 3u);
    EXPECT_EQ(val.count(), 0u);
    EXPECT_FALSE(loadRecords(dir.file("none.bin"), 0.0, train, val, counts, error));

    // The held-out share is the asked fraction of a large set.
    std::vector<uint8_t> many = materialRecords(20000, 2);
    writeFile(dir.file("m.bin"), std::string(many.begin(), many.end()));
    DataSet t2, v2;
    ASSERT_TRUE(loadRecords(dir.file("m.bin"), 0.1, t2, v2, counts, error)) << error;
    // The sum shows that no record is lost or put into both sets. The share itself may vary,
    // between about 1800 and 2200 held out.
    EXPECT_EQ(t2.count() + v2.count(), 20000u);
    EXPECT_NEAR(double(v2.count()) / 20000, 0.1, 0.01);
}

TEST(TrainData, FittedScaleFindsTheScaleResultsWereDrawnWith) {
    DataSet data;
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int> score(-1500, 1500);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 200000; i++) {
        TrainingPosition p;
        p.count = 2;
        p.square[0] = 4;
        p.code[0] = 5;
        p.square[1] = 60;
        p.code[1] = 11;
        p.score = int16_t(score(rng));
        // A score of 250 wins with probability 0.73, 0 with 0.5 and -250 with 0.27. No draws are
        // drawn, and the board is the same two kings throughout, since only score and result
        // matter to the fit.
        p.result = u(rng) < 1 / (1 + std::exp(-p.score / 250.0)) ? 2 : 0;
        uint8_t r[RECORD_BYTES];
        ASSERT_TRUE(recordPack(p, r));
        data.bytes.insert(data.bytes.end(), r, r + RECORD_BYTES);
    }
    EXPECT_NEAR(fitScale(data), 250.0, 15.0);
}

TEST(TrainRun, LearnsAndAResumedRunEndsWhereAnUnbrokenOneDoes) {
    DataSet train, val;
    std::vector<uint8_t> t = materialRecords(4096, 3), v = materialRecords(1024, 4);
    train.bytes = t;
    val.bytes = v;
    TrainConfig cfg;
    cfg.hidden = 8;
    cfg.epochs = 3;
    cfg.batch = 256;
    cfg.lr = 0.01f;
    cfg.warmup = 4;
    cfg.k = 400;
    cfg.threads = 2;
    cfg.seed = 9;
    std::vector<EpochReport> reports;
    std::string error;

    TempDir whole;
    cfg.outDir = whole.path;
    TrainState a;
    startState(a, cfg, train.count());
    // The loss of the untrained net is the yardstick: three epochs must at least halve it on
    // records that were not trained on.
    const double before = evaluateLoss(a.net, val, cfg.k, cfg.lambda, 1);
    ASSERT_TRUE(trainRun(a, train, val, nullptr, nullptr, reports, error)) << error;
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_LT(reports[2].valLoss, before * 0.5);
    EXPECT_LT(reports[2].trainLoss, reports[0].trainLoss);
    // 4096 records in batches of 256 make 16 steps per epoch.
    EXPECT_EQ(a.step, 3 * 16u);

    // Stopped after the first batch, then resumed from the checkpoint in a new state.
    TempDir broken;
    cfg.outDir = broken.path;
    TrainState b;
    startState(b, cfg, train.count());
    // The flag is up before the run begins, so the run ends after one batch, leaves a checkpoint
    // and returns false.
    std::atomic<bool> stop{true};
    EXPECT_FALSE(trainRun(b, train, val, nullptr, &stop, reports, error));
    TrainState c;
    ASSERT_TRUE(loadCheckpoint(broken.file("checkpoint.bin"), c, error)) << error;
    EXPECT_EQ(c.step, 1u);
    EXPECT_EQ(c.batchInEpoch, 1u);
    // Thread count and output folder are set by hand after loading; the rest of the configuration
    // comes from the checkpoint.
    c.config.threads = 2;
    c.config.outDir = broken.path;
    error.clear();
    ASSERT_TRUE(trainRun(c, train, val, nullptr, nullptr, reports, error)) << error;
    EXPECT_EQ(c.step, a.step);
    // The floats are compared exactly, so repeating a batch, skipping one or restoring any
    // training state inexactly would show here.
    EXPECT_EQ(c.net.p, a.net.p);
    EXPECT_EQ(c.m, a.m);
    // The last epoch's net is the exported one.
    QuantNet exported;
    ASSERT_TRUE(readNetFile(broken.file("epoch-3.nnue"), exported, error)) << error;
    EXPECT_EQ(exported.w1, quantise(a.net).w1);
}

}  // namespace
