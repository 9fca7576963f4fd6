// The neural evaluation's network: 768 piece-square inputs per side, one hidden layer of N
// lanes per perspective with squared clipped activation, one output. Integers only, so that
// every build and every instruction set gives the same score.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int NNUE_INPUTS = 768;
constexpr int NNUE_QA = 255;     // hidden-layer scale: an activation of 1.0 is 255
constexpr int NNUE_QB = 64;      // output-weight scale
constexpr int NNUE_SCALE = 400;  // centipawns of an output of 1.0
constexpr int NNUE_VERSION = 1;
// Hidden sizes a file may have: whole blocks of the widest vector loop, and a bound that
// keeps every thread's accumulator stack small.
constexpr int NNUE_HIDDEN_STEP = 32;
constexpr int NNUE_MAX_HIDDEN = 2048;
// The network's scores stay inside the hand-written evaluation's range, below the mate scores.
constexpr int NNUE_EVAL_LIMIT = 9728;

// One block of lanes: the weights and accumulators are allocated in these, so that a vector
// load never straddles a cache line.
struct alignas(64) NnueBlock {
    int16_t lane[32];
};

// The instruction set the inner loops run on: the best one the processor has is chosen at load
// time; every one gives the same integers.
struct NnueKernels {
    const char* name;
    // dst = src + the weight rows `adds` - the weight rows `subs`, n lanes, wrapping in 16 bits.
    void (*update)(int16_t* dst, const int16_t* src, const int16_t* weights, int n, const int* adds,
                   int addCount, const int* subs, int subCount);
    // Sum of clamp(us)^2 * w2[0..n) + clamp(them)^2 * w2[n..2n), wrapping in 32 bits.
    uint32_t (*output)(const int16_t* us, const int16_t* them, const int16_t* w2, int n);
};

struct Network {
    int hidden = 0;                // N; 0: nothing loaded
    std::vector<NnueBlock> store;  // W1 [768][N] feature-major, then B1 [N], then W2 [2N]
    int32_t outBias = 0;           // b2, at scale QA * QB
    uint32_t archHash = 0;
    const NnueKernels* kernels = nullptr;

    const int16_t* w1() const { return store.empty() ? nullptr : store[0].lane; }
    const int16_t* b1() const { return w1() + size_t(NNUE_INPUTS) * hidden; }
    const int16_t* w2() const { return b1() + hidden; }
    int16_t* w1() { return store.empty() ? nullptr : store[0].lane; }
    int16_t* b1() { return w1() + size_t(NNUE_INPUTS) * hidden; }
    int16_t* w2() { return b1() + hidden; }
};

enum class NetError { None, Unreadable, Size, Magic, Version, Shape, Hidden, Hash };

// FNV-1a 32 of the architecture's text: what a file of hidden size n must carry.
uint32_t netArchHash(int hidden);
std::string netArchText(int hidden);
// The size in bytes of a file of hidden size n.
size_t nnueFileSize(int hidden);
// Reads a network file's bytes (little-endian whatever the processor). On any error the
// network is left as it was and *why (when given) says what was wrong, e.g. "394781 bytes,
// not the 394780 of a hidden size of 256".
NetError netLoad(Network& net, const uint8_t* data, size_t size, std::string* why = nullptr);
NetError netLoadFile(Network& net, const char* path, std::string* why = nullptr);
// Sets up an empty network of hidden size n with its kernels, all weights zero.
void netAllocate(Network& net, int hidden);

// The network compiled into the program; size 0 when the build had no net file.
extern const uint8_t NNUE_EMBEDDED[];
extern const size_t NNUE_EMBEDDED_SIZE;
extern const char* const NNUE_EMBEDDED_NAME;

// The instruction sets: the best this processor runs, and every one it runs (for the tests).
const NnueKernels* nnueKernelsBest();
std::vector<const NnueKernels*> nnueKernelsAvailable();
