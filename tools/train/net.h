// The perspective network 768 -> N x 2 -> 1 with squared clipped ReLU: the float model the
// trainer learns, its gradient, and the quantised integer form the engine reads from a .nnue file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "train/record.h"

constexpr int QA = 255;
constexpr int QB = 64;
constexpr int SCALE = 400;
// Weights stay inside this bound, so that they fit i16 after scaling by QA and QB and an
// accumulator of 32 inputs cannot overflow.
constexpr float WEIGHT_CLIP = 1.98f;

// Offsets of the parameter groups in one flat array: W1 (input-major), B1, W2 (side to move's
// half first), b2. The optimiser and the checkpoints treat the array as a whole.
struct NetShape {
    int hidden;
    size_t w1() const { return 0; }
    size_t b1() const { return size_t(INPUTS) * hidden; }
    size_t w2() const { return b1() + hidden; }
    size_t b2() const { return w2() + 2 * size_t(hidden); }
    size_t total() const { return b2() + 1; }
};

struct FloatNet {
    NetShape shape;
    std::vector<float> p;
};

FloatNet makeNet(int hidden);
// Small random weights from `seed` (the same seed, the same net).
void initNet(FloatNet& net, uint64_t seed);

// Per-thread work space of the forward and backward pass.
struct Scratch {
    std::vector<float> acc;    // [2][hidden]: side to move, then the other side
    std::vector<float> delta;  // [hidden]
    explicit Scratch(int hidden) : acc(2 * size_t(hidden)), delta(size_t(hidden)) {}
};

// Output of the float net (eval_cp = output * SCALE); leaves the accumulators in `s`.
float forward(const FloatNet& net, const Sample& x, Scratch& s);
// Adds g * d(output)/d(parameters) to grad, from the accumulators forward left in `s`.
void backward(const FloatNet& net, const Sample& x, Scratch& s, float g, float* grad);

// The training target in [0, 1]: lambda of the score's win chance, the rest the game's result.
float sampleTarget(const Sample& x, float k, float lambda);
// Squared error of sigmoid(output * SCALE / k) against target; when grad is given, adds its
// gradient (times `weight`) to it.
float sampleLoss(const FloatNet& net, const Sample& x, float k, float target, Scratch& s,
                 float* grad = nullptr, float weight = 1.0f);

inline float sigmoid(float x) { return 1.0f / (1.0f + __builtin_expf(-x)); }

struct QuantNet {
    int hidden = 0;
    std::vector<int16_t> w1, b1, w2;
    int32_t b2 = 0;
};

QuantNet quantise(const FloatNet& net);
// Centipawns for the side to move, in integers as the engine computes them.
int quantEval(const QuantNet& net, const Sample& x);

// FNV-1a of the architecture's text; a loader refuses a file whose hash differs.
uint32_t architectureHash(int hidden);
size_t netFileSize(int hidden);
std::vector<uint8_t> netFileBytes(const QuantNet& net);
// Reads a .nnue file; false with `error` set when it is missing or not a net of this format.
bool readNetFile(const std::string& path, QuantNet& net, std::string& error);
bool writeNetFile(const std::string& path, const QuantNet& net, std::string& error);

// A whole file in (net files, checkpoints); false with the reason in error.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// A whole file out through path.part, renamed once complete: the old file stays until the new
// one is whole. False with the reason in error.
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
