/*
 * A small evaluation network in two forms, floats for training and scaled integers for use. The
 * float parameters sit in one flat vector, and gradients use the same layout. forward leaves its
 * accumulators in the scratch buffer and backward reads them, so the two must run in that order on
 * the same sample, as sampleLoss does. quantise makes the integer form, which quantEval evaluates
 * and the file functions store; writer and reader share one byte layout and must change together.
 */
#include "train/net.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

FloatNet makeNet(int hidden) {
    FloatNet net{NetShape{hidden}, {}};
    net.p.assign(net.shape.total(), 0.0f);
    return net;
}

// The blocks lie in the order w1, b1, w2, b2, so each loop ends where the next block starts. One
// seed may give other weights under another standard library, as the distributions' algorithms are
// not standardised.
void initNet(FloatNet& net, uint64_t seed) {
    std::mt19937_64 rng(seed);
    // About 30 inputs are active: a standard deviation of 0.1 puts a typical accumulator near the
    // middle of the clipped range, where the activation has a gradient.
    std::normal_distribution<float> first(0.0f, 0.1f);
    const NetShape& sh = net.shape;
    for (size_t i = sh.w1(); i < sh.b1(); i++) net.p[i] = first(rng);
    for (size_t i = sh.b1(); i < sh.w2(); i++) net.p[i] = 0.0f;
    std::uniform_real_distribution<float> second(-1.0f, 1.0f);
    // The output sums 2 x hidden terms, so weights that shrink with the square root of the width
    // keep its spread about the same for each size. 256 neurons give 1/16, hence weights between
    // -0.0625 and 0.0625.
    float scale = 1.0f / std::sqrt(float(sh.hidden));
    for (size_t i = sh.w2(); i < sh.b2(); i++) net.p[i] = second(rng) * scale;
    net.p[sh.b2()] = 0.0f;
}

namespace {
inline float activate(float a) {
    float h = std::clamp(a, 0.0f, 1.0f);
    return h * h;
}

// Widths that are a multiple of the tile sum the active rows a tile at a time, the tile held in
// vector registers: one load per row and lane instead of a load and a store of the sum too.
#ifdef __AVX__
typedef float Lanes __attribute__((vector_size(32)));
#else
typedef float Lanes __attribute__((vector_size(16)));
#endif
constexpr int LANES = int(sizeof(Lanes) / sizeof(float)), TILE = 64, TILE_VECTORS = TILE / LANES;

inline Lanes loadLanes(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeLanes(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// Sets a to the bias plus the weight rows of the active inputs, which is the whole matrix product
// since an input is either 0 or 1. A width of 256 runs as 4 tiles; 100 takes the plain loop.
void sumRows(float* __restrict a, const float* __restrict bias, const float* w1,
             const uint16_t* rows, int count, int n) {
    if (n % TILE) {
        std::memcpy(a, bias, sizeof(float) * n);
        for (int k = 0; k < count; k++) {
            const float* __restrict row = w1 + size_t(rows[k]) * n;
            for (int i = 0; i < n; i++) a[i] += row[i];
        }
        return;
    }
    for (int t = 0; t < n; t += TILE) {
        Lanes r[TILE_VECTORS];
        for (int v = 0; v < TILE_VECTORS; v++) r[v] = loadLanes(bias + t + v * LANES);
        for (int k = 0; k < count; k++) {
            const float* row = w1 + size_t(rows[k]) * n + t;
            for (int v = 0; v < TILE_VECTORS; v++) r[v] += loadLanes(row + v * LANES);
        }
        for (int v = 0; v < TILE_VECTORS; v++) storeLanes(a + t + v * LANES, r[v]);
    }
}

void addToRows(float* grad, const float* __restrict delta, const uint16_t* rows, int count, int n) {
    if (n % TILE) {
        for (int k = 0; k < count; k++) {
            float* __restrict row = grad + size_t(rows[k]) * n;
            for (int i = 0; i < n; i++) row[i] += delta[i];
        }
        return;
    }
    for (int t = 0; t < n; t += TILE) {
        Lanes d[TILE_VECTORS];
        for (int v = 0; v < TILE_VECTORS; v++) d[v] = loadLanes(delta + t + v * LANES);
        for (int k = 0; k < count; k++) {
            float* row = grad + size_t(rows[k]) * n + t;
            for (int v = 0; v < TILE_VECTORS; v++)
                storeLanes(row + v * LANES, loadLanes(row + v * LANES) + d[v]);
        }
    }
}
}  // namespace

// Perspective q = 0 is x.side's and q = 1 the other's, so the first half of w2 belongs to x.side,
// not to a fixed colour. The accumulators stay in s.acc unclipped, because backward needs the raw
// values to tell where the clip is flat.
float forward(const FloatNet& net, const Sample& x, Scratch& s) {
    const int n = net.shape.hidden;
    const float* w1 = net.p.data() + net.shape.w1();
    const float* b1 = net.p.data() + net.shape.b1();
    const float* w2 = net.p.data() + net.shape.w2();
    float out = net.p[net.shape.b2()];
    for (int q = 0; q < 2; q++) {
        const int p = q == 0 ? x.side : 1 - x.side;
        float* __restrict a = s.acc.data() + size_t(q) * n;
        sumRows(a, b1, w1, x.input[p], x.count, n);
        const float* __restrict w = w2 + size_t(q) * n;
        float sum = 0.0f;
#pragma omp simd reduction(+ : sum)
        for (int i = 0; i < n; i++) sum += activate(a[i]) * w[i];
        out += sum;
    }
    return out;
}

// g is the derivative of the loss by the output. Gradients are added to grad and nothing is
// cleared, so many samples can gather there and the caller has to zero it first.
void backward(const FloatNet& net, const Sample& x, Scratch& s, float g, float* grad) {
    const int n = net.shape.hidden;
    const float* w2 = net.p.data() + net.shape.w2();
    float* gw1 = grad + net.shape.w1();
    float* __restrict gb1 = grad + net.shape.b1();
    float* __restrict gw2 = grad + net.shape.w2();
    grad[net.shape.b2()] += g;
    for (int q = 0; q < 2; q++) {
        const int p = q == 0 ? x.side : 1 - x.side;
        const float* __restrict a = s.acc.data() + size_t(q) * n;
        const float* __restrict w = w2 + size_t(q) * n;
        float* __restrict gw = gw2 + size_t(q) * n;
        // d(out)/d(acc): zero where the clip is flat; gathered first so that the rows of the
        // active inputs take one vector add each.
        float* __restrict delta = s.delta.data();
        for (int i = 0; i < n; i++) {
            // With g = 1 and w = 0.2, an accumulator of 0.5 adds 0.25 to its output weight's
            // gradient and passes 2 * 0.2 * 0.5 = 0.2 down. At 1.5 the output weight gets 1, but
            // nothing goes down.
            float h = std::clamp(a[i], 0.0f, 1.0f);
            gw[i] += g * h * h;
            delta[i] = (a[i] > 0.0f && a[i] < 1.0f) ? 2.0f * g * w[i] * a[i] : 0.0f;
            gb1[i] += delta[i];
        }
        addToRows(gw1, delta, x.input[p], x.count, n);
    }
}

// The factor 0.5 maps results 0, 1, 2 to 0, 0.5, 1. With lambda 0.7, a score of 0 and a result of
// 2 the target is 0.7 * 0.5 + 0.3 * 1 = 0.65.
float sampleTarget(const Sample& x, float k, float lambda) {
    return lambda * sigmoid(float(x.score) / k) + (1.0f - lambda) * 0.5f * float(x.result);
}

// A null grad means evaluation only. The weight scales the gradient but not the returned squared
// error.
float sampleLoss(const FloatNet& net, const Sample& x, float k, float target, Scratch& s,
                 float* grad, float weight) {
    float out = forward(net, x, s);
    float pred = sigmoid(out * float(SCALE) / k);
    float err = pred - target;
    if (grad) {
        // Chain rule through the squared error, the sigmoid with its slope pred * (1 - pred), and
        // the factor SCALE / k applied to the output.
        float g = weight * 2.0f * err * pred * (1.0f - pred) * float(SCALE) / k;
        backward(net, x, s, g, grad);
    }
    return err * err;
}

namespace {
int16_t quantWeight(float w, int scale) {
    return int16_t(std::lround(std::clamp(w, -WEIGHT_CLIP, WEIGHT_CLIP) * float(scale)));
}
}  // namespace

QuantNet quantise(const FloatNet& net) {
    const NetShape& sh = net.shape;
    QuantNet q;
    q.hidden = sh.hidden;
    for (size_t i = sh.w1(); i < sh.b1(); i++) q.w1.push_back(quantWeight(net.p[i], QA));
    for (size_t i = sh.b1(); i < sh.w2(); i++) q.b1.push_back(quantWeight(net.p[i], QA));
    for (size_t i = sh.w2(); i < sh.b2(); i++) q.w2.push_back(quantWeight(net.p[i], QB));
    // quantEval adds the output bias once the sum is at scale QA * QB, so it is stored at that
    // scale, in 32 bits and without the weights' clip.
    q.b2 = int32_t(std::lround(double(net.p[sh.b2()]) * QA * QB));
    return q;
}

int quantEval(const QuantNet& net, const Sample& x) {
    const int n = net.hidden;
    uint32_t sum = 0;  // wraps as the engine's 32-bit lanes do
    std::vector<int16_t> acc(n);
    for (int q = 0; q < 2; q++) {
        const int p = q == 0 ? x.side : 1 - x.side;
        std::copy(net.b1.begin(), net.b1.end(), acc.begin());
        for (int k = 0; k < x.count; k++) {
            const int16_t* row = net.w1.data() + size_t(x.input[p][k]) * n;
            for (int i = 0; i < n; i++) acc[i] = int16_t(acc[i] + row[i]);
        }
        const int16_t* w = net.w2.data() + size_t(q) * n;
        for (int i = 0; i < n; i++) {
            int32_t v = std::clamp<int32_t>(acc[i], 0, QA);
            // Unsigned arithmetic wraps by definition where signed overflow would be undefined.
            // Negative weights still work: 100 * -3 adds 2^32 - 300, which reads back as -300.
            sum += uint32_t(v * v) * uint32_t(int32_t(w[i]));
        }
    }
    // The sum has scale QA * QA * QB: one division by QA brings it level with b2, and the last one
    // leaves score units. Both divisions truncate toward zero.
    int64_t e = (int64_t(int32_t(sum) / QA) + net.b2) * SCALE / (QA * QB);
    return int(e);
}

// FNV-1a over a text that names the shape and the quantisation constants, so readNetFile refuses a
// net made with another QA, QB or SCALE. Editing the text invalidates existing files.
uint32_t architectureHash(int hidden) {
    char text[96];
    snprintf(text, sizeof text, "corvanth-nnue 768->%d*2->1 screlu %d %d %d", hidden, QA, QB,
             SCALE);
    uint32_t h = 2166136261u;
    for (const char* c = text; *c; c++) h = (h ^ uint8_t(*c)) * 16777619u;
    return h;
}

size_t netFileSize(int hidden) {
    size_t n = size_t(hidden);
    // The header is the 4-byte mark and five 32-bit numbers; the last 4 bytes are the output bias.
    // With 768 inputs and 256 neurons that is 24 + 2 * 197376 + 4 = 394780 bytes.
    return 24 + 2 * (INPUTS * n + n + 2 * n) + 4;
}

namespace {
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, int16_t v) {
    b.push_back(uint8_t(uint16_t(v)));
    b.push_back(uint8_t(uint16_t(v) >> 8));
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int16_t get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
}  // namespace

std::vector<uint8_t> netFileBytes(const QuantNet& net) {
    std::vector<uint8_t> b{'C', 'V', 'N', 'N'};
    b.reserve(netFileSize(net.hidden));
    put32(b, 1);
    put32(b, INPUTS);
    put32(b, uint32_t(net.hidden));
    put32(b, 1);
    put32(b, architectureHash(net.hidden));
    for (int16_t v : net.w1) put16(b, v);
    for (int16_t v : net.b1) put16(b, v);
    for (int16_t v : net.w2) put16(b, v);
    put32(b, uint32_t(net.b2));
    return b;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(f);
    return true;
}

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                    std::string& error) {
    // The bytes go to a neighbouring file that is then renamed over the target, so a failed write
    // leaves an older file in place.
    std::string tmp = path + ".part";
    FILE* f = fopen(tmp.c_str(), "wb");
    bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && fclose(f) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        error = "cannot write " + path + ": " + strerror(errno);
        std::remove(tmp.c_str());
    }
    return ok;
}

bool writeNetFile(const std::string& path, const QuantNet& net, std::string& error) {
    return writeWholeFile(path, netFileBytes(net), error);
}

bool readNetFile(const std::string& path, QuantNet& net, std::string& error) {
    std::vector<uint8_t> b;
    if (!readWholeFile(path, b, error)) return false;
    if (b.size() < 24 || memcmp(b.data(), "CVNN", 4) != 0) {
        error = path + " is not a net file (no CVNN header)";
        return false;
    }
    uint32_t version = get32(&b[4]), inputs = get32(&b[8]), hidden = get32(&b[12]),
             outputs = get32(&b[16]), hash = get32(&b[20]);
    if (version != 1 || inputs != INPUTS || outputs != 1 || hidden == 0 || hidden > 4096) {
        error = path + ": unknown version or layer sizes";
        return false;
    }
    if (hash != architectureHash(int(hidden))) {
        error = path + ": architecture hash does not match";
        return false;
    }
    // The exact size is what lets the copying below run without bounds checks. net stays untouched
    // until this last test has passed.
    if (b.size() != netFileSize(int(hidden))) {
        error = path + ": " + std::to_string(b.size()) + " bytes, expected " +
                std::to_string(netFileSize(int(hidden)));
        return false;
    }
    const size_t n = hidden;
    net.hidden = int(hidden);
    const uint8_t* p = &b[24];
    // p moves on through the calls, so they must keep the writer's order; after w2 it stands at
    // b2.
    auto take = [&](std::vector<int16_t>& v, size_t count) {
        v.resize(count);
        for (size_t i = 0; i < count; i++, p += 2) v[i] = get16(p);
    };
    take(net.w1, INPUTS * n);
    take(net.b1, n);
    take(net.w2, 2 * n);
    net.b2 = int32_t(get32(p));
    return true;
}
