// Evaluation cache: scores of positions evaluated lately, by position key. The evaluation is a
// function of the position and the two evaluation settings alone, so a search that meets a
// position again (a re-search, the next iteration) takes the score from here; every score is
// the one the evaluation gives. Each search thread has its own.
#pragma once

#include <cstdint>
#include <vector>

#include "eval/eval.h"
#include "platform/compiler.h"

// 2^16 entries of 8 bytes: small enough to stay in the processor's second-level cache much of
// the time, where a larger one costs more in misses than it saves.
constexpr int EVAL_CACHE_BITS = 16;

// Entry: the key's upper 48 bits, the score in the low 16 (scores stay within +-9728).
struct EvalCache {
    std::vector<uint64_t> entries;
    EvalParams params;  // the settings its scores were computed under
};

// Makes the cache ready for a search under `params`: allocated on first use, emptied when the
// settings changed.
void evalCacheUse(EvalCache& cache, const EvalParams& params);
void evalCacheClear(EvalCache& cache);

inline bool evalCacheProbe(const EvalCache& cache, uint64_t key, int* score) {
    const uint64_t e = cache.entries[key & ((uint64_t(1) << EVAL_CACHE_BITS) - 1)];
    if ((e ^ key) >> 16) return false;
    *score = int16_t(uint16_t(e));
    return true;
}

// Starts loading the entry of a position about to be evaluated.
ALWAYS_INLINE void evalCachePrefetch(const EvalCache& cache, uint64_t key) {
    prefetch(&cache.entries[key & ((uint64_t(1) << EVAL_CACHE_BITS) - 1)]);
}

inline void evalCacheStore(EvalCache& cache, uint64_t key, int score) {
    cache.entries[key & ((uint64_t(1) << EVAL_CACHE_BITS) - 1)] =
        (key & ~uint64_t(0xFFFF)) | uint16_t(int16_t(score));
}
