// Everything the code asks of the compiler beyond standard C++: inlining and flattening
// attributes, cache fetches, the relaxed word accesses of the shared table and the bit extract
// instruction. GCC and Clang spell them alike; another compiler gets its spellings here.
#pragma once

#include <cstdint>

#if CORVANTH_BMI2
#include <immintrin.h>
#endif

#if !defined(__GNUC__) && !defined(__clang__)
#error "compiler.h: add this compiler's spellings"
#endif

// A function the compiler must inline: GCC counts a fetch as free of side effects and drops a
// call to a function that only fetches.
#define ALWAYS_INLINE [[gnu::always_inline]] inline
// A function that inlines every call in its body.
#define FLATTEN [[gnu::flatten]]
// A function kept out of line, so that its locals stay off its callers' frames.
#define NOINLINE [[gnu::noinline]]
// printf-style checks of a format argument and the arguments after it.
#define PRINTF_FORMAT(formatArg, firstArg) __attribute__((format(printf, formatArg, firstArg)))

// Starts loading the cache line of p; p need not point into an object.
ALWAYS_INLINE void prefetch(const void* p) { __builtin_prefetch(p); }

// A 64-bit word of a larger record read or written whole, with no order against other
// accesses: the record's own check tells a torn pair of words.
using AliasWord = uint64_t __attribute__((may_alias));
inline uint64_t loadRelaxed(const void* word) {
    return __atomic_load_n(static_cast<const AliasWord*>(word), __ATOMIC_RELAXED);
}
inline void storeRelaxed(void* word, uint64_t value) {
    __atomic_store_n(static_cast<AliasWord*>(word), value, __ATOMIC_RELAXED);
}
// A counter several threads add to; an exact sum is not needed between searches.
inline int32_t loadRelaxed32(const int32_t* counter) {
    return __atomic_load_n(counter, __ATOMIC_RELAXED);
}
inline void addRelaxed32(int32_t* counter, int32_t n) {
    __atomic_fetch_add(counter, n, __ATOMIC_RELAXED);
}

#if CORVANTH_BMI2
// The bits of x under mask, packed to the low end.
inline uint64_t bitExtract(uint64_t x, uint64_t mask) { return _pext_u64(x, mask); }
#endif
