#include "eval/evalcache.h"

#include <algorithm>

void evalCacheClear(EvalCache& cache) { std::fill(cache.entries.begin(), cache.entries.end(), 0); }

void evalCacheUse(EvalCache& cache, const EvalParams& params) {
    if (cache.entries.empty()) {
        // An entry of zeros matches only a key whose upper 48 bits are zero.
        cache.entries.assign(size_t(1) << EVAL_CACHE_BITS, 0);
    } else if (cache.params != params) {
        evalCacheClear(cache);
    }
    cache.params = params;
}
