// The inner loops of the network on each instruction set. Every variant computes the same
// integers: 16-bit lanes that wrap, products formed as 16-bit (v * w) then times v, and a
// 32-bit sum that wraps, so the order of the additions cannot change a bit of the result.
#include "nnue/kernels.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

// The reference the vector variants must match bit for bit. Each index in adds and subs picks a
// row of n weights, one per lane, to be added to or taken from the sums in src.
void updateScalar(int16_t* dst, const int16_t* src, const int16_t* weights, int n, const int* adds,
                  int addCount, const int* subs, int subCount) {
    // An update may run in place, as when a node is evaluated again from its own slot; std::copy
    // does not allow its target to start inside the source range.
    if (dst != src) std::copy(src, src + n, dst);
    for (int k = 0; k < addCount; ++k) {
        const int16_t* row = weights + size_t(adds[k]) * n;
        // The sum is formed as int and cut back to 16 bits, which wraps as the vector additions
        // do. A lane that overflows on the way still ends right if the final sum fits.
        for (int i = 0; i < n; ++i) dst[i] = int16_t(dst[i] + row[i]);
    }
    for (int k = 0; k < subCount; ++k) {
        const int16_t* row = weights + size_t(subs[k]) * n;
        for (int i = 0; i < n; ++i) dst[i] = int16_t(dst[i] - row[i]);
    }
}

// The first n weights of w2 belong to the side to move's sums, the next n to the other side's, so
// swapping us and them changes the score.
uint32_t outputScalar(const int16_t* us, const int16_t* them, const int16_t* w2, int n) {
    uint32_t sum = 0;
    for (int half = 0; half < 2; ++half) {
        const int16_t* acc = half ? them : us;
        const int16_t* w = w2 + half * n;
        for (int i = 0; i < n; ++i) {
            const int v = std::clamp<int>(acc[i], 0, NNUE_QA);
            // The cut to 16 bits must stay, as the vector multiplications keep only the low half.
            // With v = 100, a weight of 50 gives 5000 and adds 500000 to the sum; a weight of 400
            // gives 40000, which wraps to -25536.
            const int16_t vw = int16_t(v * w[i]);
            // The sum is unsigned because signed overflow is undefined in C++; the caller turns it
            // back into a signed number.
            sum += uint32_t(int32_t(vw) * v);
        }
    }
    return sum;
}

#if defined(__SSE2__)
// Takes 32 lanes at a time through all the changes, so each block of sums is loaded and stored
// once however many rows there are. n must be a multiple of 32, or the last round would run past
// the end.
void updateSse2(int16_t* dst, const int16_t* src, const int16_t* weights, int n, const int* adds,
                int addCount, const int* subs, int subCount) {
    for (int i = 0; i < n; i += 32) {
        __m128i r[4];
        // These loads need 16-byte alignment, in src, dst and the weights alike. Rows start at
        // multiples of n lanes, so they are aligned when the table is.
        for (int j = 0; j < 4; ++j) r[j] = _mm_load_si128((const __m128i*)(src + i + 8 * j));
        for (int k = 0; k < addCount; ++k) {
            const int16_t* row = weights + size_t(adds[k]) * n + i;
            for (int j = 0; j < 4; ++j)
                r[j] = _mm_add_epi16(r[j], _mm_load_si128((const __m128i*)(row + 8 * j)));
        }
        for (int k = 0; k < subCount; ++k) {
            const int16_t* row = weights + size_t(subs[k]) * n + i;
            for (int j = 0; j < 4; ++j)
                r[j] = _mm_sub_epi16(r[j], _mm_load_si128((const __m128i*)(row + 8 * j)));
        }
        // Stored only after the whole block was read, so dst may equal src without a copy.
        for (int j = 0; j < 4; ++j) _mm_store_si128((__m128i*)(dst + i + 8 * j), r[j]);
    }
}

uint32_t outputSse2(const int16_t* us, const int16_t* them, const int16_t* w2, int n) {
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(NNUE_QA);
    __m128i sum = _mm_setzero_si128();
    for (int half = 0; half < 2; ++half) {
        const int16_t* acc = half ? them : us;
        const int16_t* w = w2 + half * n;
        for (int i = 0; i < n; i += 8) {
            __m128i v = _mm_load_si128((const __m128i*)(acc + i));
            v = _mm_min_epi16(_mm_max_epi16(v, zero), top);
            const __m128i vw = _mm_mullo_epi16(v, _mm_load_si128((const __m128i*)(w + i)));
            // madd multiplies signed 16-bit lanes and adds neighbouring products into 32 bits.
            // Forming v * w first keeps both factors in 16 bits, and v is never negative, so a
            // pair cannot overflow.
            sum = _mm_add_epi32(sum, _mm_madd_epi16(vw, v));
        }
    }
    // Adds the four lanes by swapping halves, then neighbours: 1, 2, 3, 4 become 4, 6, 4, 6 and
    // then 10 in every lane.
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(sum));
}
#endif

#if defined(__ARM_NEON)
// The same blocks of 32 lanes in four registers as with SSE2, and the same demand on n; vld1q_s16
// itself asks for no 16-byte alignment.
void updateNeon(int16_t* dst, const int16_t* src, const int16_t* weights, int n, const int* adds,
                int addCount, const int* subs, int subCount) {
    for (int i = 0; i < n; i += 32) {
        int16x8_t r[4];
        for (int j = 0; j < 4; ++j) r[j] = vld1q_s16(src + i + 8 * j);
        for (int k = 0; k < addCount; ++k) {
            const int16_t* row = weights + size_t(adds[k]) * n + i;
            for (int j = 0; j < 4; ++j) r[j] = vaddq_s16(r[j], vld1q_s16(row + 8 * j));
        }
        for (int k = 0; k < subCount; ++k) {
            const int16_t* row = weights + size_t(subs[k]) * n + i;
            for (int j = 0; j < 4; ++j) r[j] = vsubq_s16(r[j], vld1q_s16(row + 8 * j));
        }
        for (int j = 0; j < 4; ++j) vst1q_s16(dst + i + 8 * j, r[j]);
    }
}

uint32_t outputNeon(const int16_t* us, const int16_t* them, const int16_t* w2, int n) {
    const int16x8_t zero = vdupq_n_s16(0), top = vdupq_n_s16(NNUE_QA);
    int32x4_t sum = vdupq_n_s32(0);
    for (int half = 0; half < 2; ++half) {
        const int16_t* acc = half ? them : us;
        const int16_t* w = w2 + half * n;
        for (int i = 0; i < n; i += 8) {
            const int16x8_t v = vminq_s16(vmaxq_s16(vld1q_s16(acc + i), zero), top);
            const int16x8_t vw = vmulq_s16(v, vld1q_s16(w + i));
            // The widening multiply takes four lanes at a time, so the low and high halves are
            // added separately.
            sum = vmlal_s16(sum, vget_low_s16(vw), vget_low_s16(v));
            sum = vmlal_s16(sum, vget_high_s16(vw), vget_high_s16(v));
        }
    }
    // Read as unsigned before the lanes are added in plain C++, where a signed sum must not
    // overflow.
    const uint32x4_t u = vreinterpretq_u32_s32(sum);
    return vgetq_lane_u32(u, 0) + vgetq_lane_u32(u, 1) + vgetq_lane_u32(u, 2) +
           vgetq_lane_u32(u, 3);
}
#endif

#if defined(__wasm_simd128__)
// Again n must be a multiple of 32; WebAssembly loads and stores work at any alignment.
void updateWasm(int16_t* dst, const int16_t* src, const int16_t* weights, int n, const int* adds,
                int addCount, const int* subs, int subCount) {
    for (int i = 0; i < n; i += 32) {
        v128_t r[4];
        for (int j = 0; j < 4; ++j) r[j] = wasm_v128_load(src + i + 8 * j);
        for (int k = 0; k < addCount; ++k) {
            const int16_t* row = weights + size_t(adds[k]) * n + i;
            for (int j = 0; j < 4; ++j) r[j] = wasm_i16x8_add(r[j], wasm_v128_load(row + 8 * j));
        }
        for (int k = 0; k < subCount; ++k) {
            const int16_t* row = weights + size_t(subs[k]) * n + i;
            for (int j = 0; j < 4; ++j) r[j] = wasm_i16x8_sub(r[j], wasm_v128_load(row + 8 * j));
        }
        for (int j = 0; j < 4; ++j) wasm_v128_store(dst + i + 8 * j, r[j]);
    }
}

uint32_t outputWasm(const int16_t* us, const int16_t* them, const int16_t* w2, int n) {
    const v128_t zero = wasm_i16x8_splat(0), top = wasm_i16x8_splat(NNUE_QA);
    v128_t sum = wasm_i32x4_splat(0);
    for (int half = 0; half < 2; ++half) {
        const int16_t* acc = half ? them : us;
        const int16_t* w = w2 + half * n;
        for (int i = 0; i < n; i += 8) {
            const v128_t v = wasm_i16x8_min(wasm_i16x8_max(wasm_v128_load(acc + i), zero), top);
            const v128_t vw = wasm_i16x8_mul(v, wasm_v128_load(w + i));
            // The dot product pairs neighbours as madd does, so the same bound on v applies.
            sum = wasm_i32x4_add(sum, wasm_i32x4_dot_i16x8(vw, v));
        }
    }
    return uint32_t(wasm_i32x4_extract_lane(sum, 0)) + uint32_t(wasm_i32x4_extract_lane(sum, 1)) +
           uint32_t(wasm_i32x4_extract_lane(sum, 2)) + uint32_t(wasm_i32x4_extract_lane(sum, 3));
}
#endif

constexpr NnueKernels SCALAR = {"scalar", updateScalar, outputScalar};
#if defined(__SSE2__)
constexpr NnueKernels SSE2 = {"sse2", updateSse2, outputSse2};
#endif
#if defined(__ARM_NEON)
constexpr NnueKernels NEON = {"neon", updateNeon, outputNeon};
#endif
#if defined(__wasm_simd128__)
constexpr NnueKernels WASM = {"simd128", updateWasm, outputWasm};
#endif

}  // namespace

// The order matters, since the last entry is the one nnueKernelsBest takes. The scalar loops are
// compiled in unconditionally, so the list is never empty.
std::vector<const NnueKernels*> nnueKernelsAvailable() {
    std::vector<const NnueKernels*> list{&SCALAR};
#if defined(__SSE2__)
    list.push_back(&SSE2);
#endif
#if defined(__ARM_NEON)
    list.push_back(&NEON);
#endif
#if defined(__wasm_simd128__)
    list.push_back(&WASM);
#endif
    // The other sets are settled at compile time; this one depends on the processor, and comes
    // after SSE2 to be preferred to it.
    if (const NnueKernels* avx2 = nnueKernelsAvx2()) list.push_back(avx2);
    return list;
}

// Chosen once, on the first call; the tables are static, so the pointer stays valid for the whole
// run.
const NnueKernels* nnueKernelsBest() {
    static const NnueKernels* const best = nnueKernelsAvailable().back();
    return best;
}
