// The AVX2 loops, compiled for that instruction set function by function and chosen at run
// time, so that one x86-64 program runs everywhere and uses the wider vectors where it can.
#include "nnue/kernels.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

namespace {

// Lets one function use AVX2 instructions while the rest of the program keeps its baseline. Code
// marked so may run only after the processor check below, or it can stop on an illegal
// instruction.
#define AVX2 __attribute__((target("avx2")))

// Two registers of 16 lanes cover the same block of 32 as the four of SSE2. The aligned loads and
// stores need 32-byte alignment here, twice that of SSE2.
AVX2 void updateAvx2(int16_t* dst, const int16_t* src, const int16_t* weights, int n,
                     const int* adds, int addCount, const int* subs, int subCount) {
    for (int i = 0; i < n; i += 32) {
        __m256i r0 = _mm256_load_si256((const __m256i*)(src + i));
        __m256i r1 = _mm256_load_si256((const __m256i*)(src + i + 16));
        for (int k = 0; k < addCount; ++k) {
            const int16_t* row = weights + size_t(adds[k]) * n + i;
            r0 = _mm256_add_epi16(r0, _mm256_load_si256((const __m256i*)row));
            r1 = _mm256_add_epi16(r1, _mm256_load_si256((const __m256i*)(row + 16)));
        }
        for (int k = 0; k < subCount; ++k) {
            const int16_t* row = weights + size_t(subs[k]) * n + i;
            r0 = _mm256_sub_epi16(r0, _mm256_load_si256((const __m256i*)row));
            r1 = _mm256_sub_epi16(r1, _mm256_load_si256((const __m256i*)(row + 16)));
        }
        _mm256_store_si256((__m256i*)(dst + i), r0);
        _mm256_store_si256((__m256i*)(dst + i + 16), r1);
    }
}

AVX2 uint32_t outputAvx2(const int16_t* us, const int16_t* them, const int16_t* w2, int n) {
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(NNUE_QA);
    __m256i sum = _mm256_setzero_si256();
    for (int half = 0; half < 2; ++half) {
        const int16_t* acc = half ? them : us;
        const int16_t* w = w2 + half * n;
        // Steps of 16 lanes, so n must be a multiple of 16, which the blocks of 32 in the update
        // already ask for.
        for (int i = 0; i < n; i += 16) {
            __m256i v = _mm256_load_si256((const __m256i*)(acc + i));
            v = _mm256_min_epi16(_mm256_max_epi16(v, zero), top);
            const __m256i vw = _mm256_mullo_epi16(v, _mm256_load_si256((const __m256i*)(w + i)));
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(vw, v));
        }
    }
    // The upper four 32-bit sums are folded onto the lower four, and two swaps add up the rest.
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(s));
}

constexpr NnueKernels AVX2_KERNELS = {"avx2", updateAvx2, outputAvx2};

}  // namespace

const NnueKernels* nnueKernelsAvx2() {
    // Fills in the processor data the next call reads, which matters if this runs before the
    // program's constructors have.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &AVX2_KERNELS : nullptr;
}
#else
// On other processors null keeps the entry out of the list of kernels.
const NnueKernels* nnueKernelsAvx2() { return nullptr; }
#endif
