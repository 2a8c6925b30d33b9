// AVX-512 forms of the kernels that a decoder step spends its time in; the rest are the AVX2
// ones. This file is compiled with AVX-512F, FMA and F16C.

// GCC 12's AVX-512 intrinsics start from an undefined vector and warn about it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <immintrin.h>

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "stt/engines/cpu_math/gemm.h"
#include "stt/engines/cpu_math/kernel_table.h"
#include "stt/engines/cpu_math/tensor_types.h"

namespace wim_dax::stt::engines::cpu_math::kernels {

namespace {

#define WIM_ALWAYS_INLINE __attribute__((always_inline)) inline

WIM_ALWAYS_INLINE float read_half(const std::byte* p) {
    uint16_t h;
    __builtin_memcpy(&h, p, sizeof h);
    return _cvtsh_ss(h);
}

// The halves at p and p + 2 in every even and every odd lane.
WIM_ALWAYS_INLINE __m512 pair_of_halves(const std::byte* p) {
    uint32_t pair;
    __builtin_memcpy(&pair, p, sizeof pair);
    return _mm512_cvtph_ps(_mm256_set1_epi32(static_cast<int>(pair)));
}

// The half at p in every lane.
WIM_ALWAYS_INLINE __m512 first_half(const std::byte* p) {
    const __m512 pair = pair_of_halves(p);
    return _mm512_shuffle_ps(pair, pair, 0x00);
}

__m512 load_halves(const std::byte* p) {
    return _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// 16 unsigned bytes as 32-bit lanes.
WIM_ALWAYS_INLINE __m512i widen_bytes(const void* p) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(static_cast<const __m128i*>(p)));
}

// q d + m; a q of up to eight bits times a half-precision d is exact, so this equals q * d + m.
WIM_ALWAYS_INLINE __m512 scaled(__m512i q, __m512 d, __m512 m) {
    return _mm512_fmadd_ps(_mm512_cvtepi32_ps(q), d, m);
}

// Elements a row gives per step: a vector of f32 or f16, a block of 32, or a q5_K super-block.
// A step is made of groups of one vector (f32, f16) or two (a block of 32 values).
template <TensorType kType>
constexpr int kStep = is_plain(kType)             ? 16
                      : kType == TensorType::Q5_K ? 256
                                                  : 32;
// Bytes of a step in a row.
template <TensorType kType>
constexpr std::size_t kStepBytes = storage_bytes(kType, kStep<kType>);
// The block (for q5_K the super-block) of a quantised row that holds element j.
template <TensorType kType>
WIM_ALWAYS_INLINE const std::byte* block_at(const std::byte* row, int64_t j) {
    return row + j / kStep<kType> * kStepBytes<kType>;
}
template <TensorType kType>
constexpr int kGroupVectors = is_plain(kType) ? 1 : 2;
template <TensorType kType>
constexpr int kGroups = kStep<kType> / 16 / kGroupVectors<kType>;

// Calls f(std::integral_constant<int, G>) for G = 0 .. N - 1, each with its constant.
template <int N, class F>
WIM_ALWAYS_INLINE void for_each_group(F&& f) {
    [&]<int... G>(std::integer_sequence<int, G...>) {
        (f(std::integral_constant<int, G>{}), ...);
    }
    (std::make_integer_sequence<int, N>{});
}

// d sc and dmin mn of the eight sub-blocks of a q5_K super-block, from its six-bit scales and
// minimums: for sub-block j < 4 the low six bits of bytes j and j + 4; above, four bits of byte
// j + 4 and the top two bits of bytes j - 4 and j.
WIM_ALWAYS_INLINE void q5_k_scales(const std::byte* block, float* out) {
    const __m512i b = widen_bytes(block + 4);
    const __m512i p = _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 8, 9, 10, 11), b);
    const __m512i q = _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 4, 5, 6, 7), b);
    const __m512i low = _mm512_and_si512(p, _mm512_set1_epi32(63));
    const __m512i shifts = _mm512_setr_epi32(0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4);
    const __m512i high =
        _mm512_or_si512(_mm512_and_si512(_mm512_srlv_epi32(p, shifts), _mm512_set1_epi32(15)),
                        _mm512_slli_epi32(_mm512_srli_epi32(q, 6), 4));
    const __m512i values = _mm512_mask_blend_epi32(static_cast<__mmask16>(0xF0F0), low, high);
    const __m512 factors =
        _mm512_mask_blend_ps(static_cast<__mmask16>(0xFF00), _mm512_set1_ps(read_half(block)),
                             _mm512_set1_ps(read_half(block + 2)));
    _mm512_storeu_ps(out, _mm512_mul_ps(_mm512_cvtepi32_ps(values), factors));
}

// The low four bits of q with bit 4 of `fifth`, whose bits above 4 are clear.
WIM_ALWAYS_INLINE __m512i with_fifth_bit(__m512i q, __m512i fifth) {
    // (q & 0x0F) | (fifth & ~0x0F)
    return _mm512_ternarylogic_epi32(q, fifth, _mm512_set1_epi32(0x0F), 0xE4);
}

// The fifth bits of a block's elements, each in the top bit of its lane: element e in lane e of
// `low`, element 16 + e in lane e of `high`.
struct FifthBits {
    __m512i low;
    __m512i high;
};

// From the block's 32-bit mask of fifth bits: shifted in vectors, as setting a mask register
// would cost this processor a multiply-add's turn.
WIM_ALWAYS_INLINE FifthBits fifth_bits_on_top(const std::byte* bits) {
    uint32_t mask;
    __builtin_memcpy(&mask, bits, sizeof mask);
    const __m512i all = _mm512_set1_epi32(static_cast<int>(mask));
    return {.low = _mm512_sllv_epi32(all, _mm512_setr_epi32(31, 30, 29, 28, 27, 26, 25, 24, 23, 22,
                                                            21, 20, 19, 18, 17, 16)),
            .high = _mm512_sllv_epi32(
                all, _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0))};
}

// (the low four bits of q, with `top`'s top bit as the fifth) - 16
WIM_ALWAYS_INLINE __m512i less_sixteen(__m512i q, __m512i top) {
    // (q & 0x0F) | (~sign & ~0x0F)
    return _mm512_ternarylogic_epi32(q, _mm512_srai_epi32(top, 31), _mm512_set1_epi32(0x0F), 0xB1);
}

// What the groups of a row's step share: for q5_K, the super-block's sub-block scales, and its
// 256 five-bit values, one to a byte, put together 64 at a time for the eight groups.
struct StepShared {
    float scales[16];
    alignas(64) uint8_t values[256];
};

// Where sub-block G's 32 values start in StepShared::values: each 64 bytes hold the low (or the
// high) nibbles of two chunks of 32 bytes, as they lie in the block.
template <int G>
constexpr int kQ5KValuesAt = G / 4 * 128 + G % 2 * 64 + G / 2 % 2 * 32;

// The values of a q5_K super-block: for sub-block G, the low (even G) or high (odd G) nibbles of
// the 32 bytes of chunk G / 2, with bit G of the 32 high-bit bytes as the fifth bit. Byte-wise
// operations on whole vectors, shifted in 32-bit lanes, as no bit moves across a byte.
WIM_ALWAYS_INLINE void q5_k_values(const std::byte* block, uint8_t* out) {
    const __m512i high =
        _mm512_broadcast_i64x4(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 16)));
    const __m512i nibbles = _mm512_set1_epi32(0x0F0F0F0F);
    const __m512i fifth = _mm512_set1_epi32(0x10101010);
    for (int c = 0; c < 2; ++c) {
        const __m512i bytes = _mm512_loadu_si512(block + 48 + 64 * c);
        for (int nibble = 0; nibble < 2; ++nibble) {
            // Sub-blocks 4c + nibble in the low half, 4c + 2 + nibble in the high: bit G to bit 4.
            const int low_g = 4 * c + nibble;
            const __m512i counts = _mm512_mask_blend_epi32(
                static_cast<__mmask16>(0xFF00), _mm512_set1_epi32(c == 0 ? 4 - low_g : low_g - 4),
                _mm512_set1_epi32(c == 0 ? 2 - low_g : low_g - 2));
            const __m512i shifted =
                c == 0 ? _mm512_sllv_epi32(high, counts) : _mm512_srlv_epi32(high, counts);
            // (q & 0x0F) | fifth bit
            const __m512i q =
                _mm512_ternarylogic_epi32(nibble == 0 ? bytes : _mm512_srli_epi32(bytes, 4),
                                          _mm512_and_si512(shifted, fifth), nibbles, 0xEC);
            _mm512_store_si512(out + 128 * c + 64 * nibble, q);
        }
    }
}

template <TensorType kType>
WIM_ALWAYS_INLINE void start_step(const std::byte* row, int64_t j, StepShared& shared) {
    if constexpr (kType == TensorType::Q5_K) {
        const std::byte* block = block_at<kType>(row, j);
        q5_k_scales(block, shared.scales);
        q5_k_values(block, shared.values);
        // Read back from memory: a compiler that keeps the values in registers takes them out
        // with a shuffle for each group, which costs more than the loads.
        asm("" : "+m"(shared));
    }
}

// Group G of a row's step at element j, after start_step, as kGroupVectors vectors. The
// quantised forms expand a block in registers, so that no expanded row is stored and read back.
template <TensorType kType, int G>
WIM_ALWAYS_INLINE void load_group(const std::byte* row, int64_t j, const StepShared& shared,
                                  __m512 (&w)[2]) {
    const __m512i nibble = _mm512_set1_epi32(0x0F);
    if constexpr (kType == TensorType::F32) {
        w[0] = _mm512_loadu_ps(reinterpret_cast<const float*>(row) + j);
    } else if constexpr (kType == TensorType::F16) {
        w[0] = load_halves(row + 2 * j);
    } else if constexpr (kType == TensorType::Q8_0) {
        const std::byte* block = block_at<kType>(row, j);
        const __m512 d = first_half(block);
        for (int v = 0; v < 2; ++v) {
            const __m512i q = _mm512_cvtepi8_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 2 + 16 * v)));
            w[v] = _mm512_mul_ps(_mm512_cvtepi32_ps(q), d);
        }
    } else if constexpr (kType == TensorType::Q5_K) {
        const __m512 d = _mm512_set1_ps(shared.scales[G]);
        const __m512 min = _mm512_set1_ps(shared.scales[8 + G]);
        for (int v = 0; v < 2; ++v) {
            const __m512i q = widen_bytes(shared.values + kQ5KValuesAt<G> + 16 * v);
            w[v] = _mm512_fmsub_ps(_mm512_cvtepi32_ps(q), d, min);
        }
    } else {
        // Blocks of 32 four- or five-bit values: low nibbles are elements 0-15, high nibbles
        // 16-31; bit e of a 32-bit mask is element e's fifth bit.
        constexpr bool kWithMin = kType == TensorType::Q4_1 || kType == TensorType::Q5_1;
        constexpr bool kFiveBits = kType == TensorType::Q5_0 || kType == TensorType::Q5_1;
        const std::byte* block = block_at<kType>(row, j);
        const std::byte* rest = block + (kWithMin ? 4 : 2);
        const __m512i bytes = widen_bytes(rest + (kFiveBits ? 4 : 0));
        if constexpr (kType == TensorType::Q5_0) {
            // q - 16 is the nibble with every bit above it set where the fifth bit is clear, so
            // (q - 16) d needs no offset; it is the same product, rounded once.
            // d converted alone and broadcast: in this kernel, the one that spills, that runs
            // faster than first_half's shuffle (the other types gain nothing from it).
            const FifthBits fifth = fifth_bits_on_top(rest);
            const __m512 d = _mm512_set1_ps(read_half(block));
            w[0] = _mm512_mul_ps(_mm512_cvtepi32_ps(less_sixteen(bytes, fifth.low)), d);
            w[1] = _mm512_mul_ps(
                _mm512_cvtepi32_ps(less_sixteen(_mm512_srli_epi32(bytes, 4), fifth.high)), d);
            return;
        }
        const __m512 pair = pair_of_halves(block);
        const __m512 d = _mm512_shuffle_ps(pair, pair, 0x00);
        const __m512 m = kWithMin ? _mm512_shuffle_ps(pair, pair, 0x55)
                                  : _mm512_mul_ps(d, _mm512_set1_ps(-8.0f));
        __m512i low = _mm512_and_si512(bytes, nibble);
        __m512i high = _mm512_srli_epi32(bytes, 4);
        if constexpr (kFiveBits) {
            const FifthBits fifth = fifth_bits_on_top(rest);
            low = with_fifth_bit(bytes, _mm512_srli_epi32(fifth.low, 27));
            high = with_fifth_bit(high, _mm512_srli_epi32(fifth.high, 27));
        }
        w[0] = scaled(low, d, m);
        w[1] = scaled(high, d, m);
    }
}

// The sums of 16 vectors at once, each added up in the order of _mm512_reduce_add_ps (lane i
// with i + 8, then i + 4, i + 2 and i + 1), so that the results are the same to the bit. The
// sum of v[t] is lane 4 (t % 4) + t / 4 of the result.
WIM_ALWAYS_INLINE __m512 sum_each(const __m512 (&v)[16]) {
    // Halves: lanes i and i + 8 of two vectors side by side.
    const auto halves = [](__m512 a, __m512 b) {
        return _mm512_add_ps(_mm512_shuffle_f32x4(a, b, 0xEE), _mm512_shuffle_f32x4(a, b, 0x44));
    };
    // Quarters: four vectors, one in each 128-bit lane.
    const auto quarters = [](__m512 a, __m512 b) {
        return _mm512_add_ps(_mm512_shuffle_f32x4(a, b, 0xDD), _mm512_shuffle_f32x4(a, b, 0x88));
    };
    __m512 h[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        h[k] = halves(v[2 * k], v[2 * k + 1]);
    }
    __m512 q[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        q[k] = quarters(h[2 * k], h[2 * k + 1]);
    }
    // Within each lane: elements 0 + 2 and 1 + 3 of two vectors, then 0 + 1 of the pairs.
    const auto pairs = [](__m512 a, __m512 b) {
        return _mm512_add_ps(_mm512_shuffle_ps(a, b, 0xEE), _mm512_shuffle_ps(a, b, 0x44));
    };
    const auto ones = [](__m512 a, __m512 b) {
        return _mm512_add_ps(_mm512_shuffle_ps(a, b, 0xDD), _mm512_shuffle_ps(a, b, 0x88));
    };
    return ones(pairs(q[0], q[1]), pairs(q[2], q[3]));
}

// out[t] = the sum of v[t] for t < N, as _mm512_reduce_add_ps gives it: 16 at a time, the last
// few (up to four, too few to pay for a tree padded with zeros) one by one.
template <int N>
WIM_ALWAYS_INLINE void sum_all(const __m512* v, float* out) {
    constexpr int kTrees = N % 16 > 4 ? (N + 15) / 16 : N / 16;
#pragma GCC unroll 4
    for (int c = 0; c < kTrees; ++c) {
        __m512 chunk[16];
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            chunk[i] = 16 * c + i < N ? v[16 * c + i] : _mm512_setzero_ps();
        }
        alignas(64) float lanes[16];
        _mm512_store_ps(lanes, sum_each(chunk));
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            if (16 * c + i < N) {
                out[16 * c + i] = lanes[4 * (i % 4) + i / 4];
            }
        }
    }
#pragma GCC unroll 4
    for (int t = 16 * kTrees; t < N; ++t) {
        out[t] = _mm512_reduce_add_ps(v[t]);
    }
}

// Element j of a row of f32 or f16.
template <TensorType kType>
WIM_ALWAYS_INLINE float plain_weight(const std::byte* row, int64_t j) {
    if constexpr (kType == TensorType::F16) {
        return read_half(row + 2 * j);
    }
    float value;
    __builtin_memcpy(&value, row + 4 * j, sizeof value);
    return value;
}

// R weight rows against M rows of x: each weight vector is expanded once for all M rows and
// each x vector loaded once for all R rows.
//
// The R rows are read side by side, which the processor's own prefetching follows poorly: the
// rows at least 8 KiB on are fetched while these are summed, a little at each step.
template <TensorType kType, int M, int R>
void dot_block(const std::byte* w, std::size_t row_bytes, int64_t k, const float* x, int64_t ldx,
               float* y, int64_t ldy, bool accumulate) {
    const std::size_t block_bytes = R * row_bytes;
    const char* ahead = reinterpret_cast<const char*>(w) + std::max<std::size_t>(block_bytes, 8192);
    constexpr std::size_t kAheadPerStep = (R * kStepBytes<kType> + 63) / 64 * 64;
    __m512 acc[R][M];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) {
#pragma GCC unroll 8
        for (int i = 0; i < M; ++i) {
            acc[r][i] = _mm512_setzero_ps();
        }
    }
    // q5_K's steps are started a chunk ahead of their multiply-adds: started in the loop, the
    // constants of its expansion leave too few registers, and the accumulators are stored and
    // loaded again at every step.
    constexpr int kChunk = kType == TensorType::Q5_K ? 8 : 1;
    StepShared shared[R][kChunk];
    int64_t j = 0;
    while (j + kStep<kType> <= k) {
        const int steps =
            kChunk == 1 ? 1 : static_cast<int>(std::min<int64_t>(kChunk, (k - j) / kStep<kType>));
        for (int s = 0; s < steps; ++s) {
#pragma GCC unroll 8
            for (std::size_t line = 0; line < kAheadPerStep; line += 64) {
                _mm_prefetch(ahead + line, _MM_HINT_T0);
            }
            ahead += kAheadPerStep;
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r) {
                start_step<kType>(w + static_cast<std::size_t>(r) * row_bytes, j + s * kStep<kType>,
                                  shared[r][s]);
            }
        }
        for (int s = 0; s < steps; ++s, j += kStep<kType>) {
            for_each_group<kGroups<kType>>([&](auto group) {
                __m512 wv[R][2];
#pragma GCC unroll 8
                for (int r = 0; r < R; ++r) {
                    load_group<kType, group.value>(w + static_cast<std::size_t>(r) * row_bytes, j,
                                                   shared[r][s], wv[r]);
                }
#pragma GCC unroll 2
                for (int v = 0; v < kGroupVectors<kType>; ++v) {
                    const int64_t at = j + 16 * (group.value * kGroupVectors<kType> + v);
#pragma GCC unroll 8
                    for (int i = 0; i < M; ++i) {
                        __m512 xv = _mm512_loadu_ps(x + i * ldx + at);
                        // Kept in a register: folded into each multiply-add as a memory operand,
                        // it would be loaded R times, and the loads would set the pace.
                        asm("" : "+v"(xv));
#pragma GCC unroll 8
                        for (int r = 0; r < R; ++r) {
                            acc[r][i] = _mm512_fmadd_ps(wv[r][v], xv, acc[r][i]);
                        }
                    }
                }
            });
        }
    }
    // A row of f32 or f16 may end in less than a vector, summed after the vectors: a call in
    // the loop would have every accumulator stored at each step. Quantised rows end with a block.
    float sums[R][M];
    sum_all<R * M>(&acc[0][0], &sums[0][0]);
    for (int i = 0; i < M; ++i) {
        for (int r = 0; r < R; ++r) {
            float sum = sums[r][i];
            if constexpr (is_plain(kType)) {
                const std::byte* row = w + static_cast<std::size_t>(r) * row_bytes;
                for (int64_t t = j; t < k; ++t) {
                    sum += plain_weight<kType>(row, t) * x[i * ldx + t];
                }
            }
            float& target = y[i * ldy + r];
            target = accumulate ? target + sum : sum;
        }
    }
}

// As many weight rows at once as the registers hold beside their R M accumulators: R
// kGroupVectors weight vectors and one x vector (q5_K, which also holds a sub-block's scale and
// minimum, at five and seven rows one row fewer).
template <TensorType kType, int M>
constexpr int kBlockRows = kGroupVectors<kType> == 1   ? (M <= 6 ? 4 : 3)
                           : kType == TensorType::Q5_K ? (M <= 4   ? 4
                                                          : M <= 6 ? 3
                                                                   : 2)
                           : M <= 5                    ? 4
                           : M <= 7                    ? 3
                                                       : 2;

// One weight row against one row of x, read straight through (which the processor prefetches
// best), with four accumulators to cover the latency of the multiply-adds.
template <TensorType kType>
void dot_row(const std::byte* row, int64_t k, const float* x, float* y, bool accumulate) {
    constexpr int kStepVectors = kStep<kType> / 16;
    constexpr int kSteps = kStepVectors >= 4 ? 1 : 4 / kStepVectors;  // per round of the loop
    __m512 acc[4] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(),
                     _mm512_setzero_ps()};
    StepShared shared;
    const auto step = [&](int64_t at, int first) {
        start_step<kType>(row, at, shared);
        for_each_group<kGroups<kType>>([&](auto group) {
            __m512 w[2];
            load_group<kType, group.value>(row, at, shared, w);
#pragma GCC unroll 2
            for (int v = 0; v < kGroupVectors<kType>; ++v) {
                const int vector = group.value * kGroupVectors<kType> + v;
                __m512& sum = acc[(first + vector) % 4];
                sum = _mm512_fmadd_ps(w[v], _mm512_loadu_ps(x + at + 16 * vector), sum);
            }
        });
    };
    int64_t j = 0;
    for (; j + kSteps * kStep<kType> <= k; j += kSteps * kStep<kType>) {
#pragma GCC unroll 4
        for (int s = 0; s < kSteps; ++s) {
            step(j + s * kStep<kType>, s * kStepVectors);
        }
    }
    for (; j + kStep<kType> <= k; j += kStep<kType>) {
        step(j, 0);
    }
    float sum = _mm512_reduce_add_ps(
        _mm512_add_ps(_mm512_add_ps(acc[0], acc[1]), _mm512_add_ps(acc[2], acc[3])));
    if constexpr (is_plain(kType)) {
        for (int64_t t = j; t < k; ++t) {
            sum += plain_weight<kType>(row, t) * x[t];
        }
    }
    *y = accumulate ? *y + sum : sum;
}

template <TensorType kType, int M>
void dot_rows_m(const std::byte* w, std::size_t row_bytes, int64_t n_begin, int64_t n_end,
                int64_t k, const float* x, int64_t ldx, float* y, int64_t ldy, bool accumulate) {
    // The first 8 KiB of the rows are asked for at once: the processor's prefetching, like that
    // of dot_block, which looks 8 KiB ahead, takes a while to get going on a new stream.
    const char* first = reinterpret_cast<const char*>(w) + n_begin * row_bytes;
    const std::size_t warm = std::min<std::size_t>((n_end - n_begin) * row_bytes, 8192);
    for (std::size_t line = 0; line < warm; line += 64) {
        _mm_prefetch(first + line, _MM_HINT_T0);
    }
    if constexpr (M == 1) {
        for (int64_t n = n_begin; n < n_end; ++n) {
            dot_row<kType>(w + static_cast<std::size_t>(n) * row_bytes, k, x, y + n, accumulate);
        }
        return;
    }
    constexpr int R = kBlockRows<kType, M>;
    int64_t n = n_begin;
    for (; n + R <= n_end; n += R) {
        dot_block<kType, M, R>(w + static_cast<std::size_t>(n) * row_bytes, row_bytes, k, x, ldx,
                               y + n, ldy, accumulate);
    }
    for (; n < n_end; ++n) {
        dot_block<kType, M, 1>(w + static_cast<std::size_t>(n) * row_bytes, row_bytes, k, x, ldx,
                               y + n, ldy, accumulate);
    }
}

template <TensorType kType>
void dot_rows_typed(const std::byte* w, std::size_t row_bytes, int64_t n_begin, int64_t n_end,
                    int64_t k, const float* x, int m, int64_t ldx, float* y, int64_t ldy,
                    bool accumulate) {
    in_groups_of_eight(m, [&](auto rows, int done) {
        dot_rows_m<kType, rows.value>(w, row_bytes, n_begin, n_end, k, x + done * ldx, ldx,
                                      y + done * ldy, ldy, accumulate);
    });
}

void dot_rows(TensorType type, const std::byte* w, std::size_t row_bytes, int64_t n_begin,
              int64_t n_end, int64_t k, const float* x, int m, int64_t ldx, float* y, int64_t ldy,
              bool accumulate) {
    with_type(type, [&](auto stored) {
        dot_rows_typed<stored.value>(w, row_bytes, n_begin, n_end, k, x, m, ldx, y, ldy,
                                     accumulate);
    });
}

void half_to_float(const std::byte* src, float* dst, int64_t n) {
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        _mm512_storeu_ps(dst + i, load_halves(src + 2 * i));
    }
    for (; i < n; ++i) {
        dst[i] = read_half(src + 2 * i);
    }
}

void dequantize_blocks(TensorType type, const std::byte* src, float* dst, int64_t n) {
    with_type(type, [&](auto stored) {
        if constexpr (stored.value == TensorType::F16) {
            half_to_float(src, dst, n);
        } else if constexpr (stored.value == TensorType::F32) {
            cpu_math::dequantize(stored.value, src, dst, n);
        } else {
            constexpr TensorType kType = stored.value;
            StepShared shared;
            for (int64_t j = 0; j < n; j += kStep<kType>) {
                start_step<kType>(src, j, shared);
                for_each_group<kGroups<kType>>([&](auto group) {
                    __m512 w[2];
                    load_group<kType, group.value>(src, j, shared, w);
                    _mm512_storeu_ps(dst + j + 32 * group.value, w[0]);
                    _mm512_storeu_ps(dst + j + 32 * group.value + 16, w[1]);
                });
            }
        }
    });
}

constexpr int64_t kBlock = 16;  // kernels::kKeyBlock

// Scores of M rows of q, already scaled, against the keys of one block of positions: each key
// vector is loaded once for the M rows. A block is a page of 4 KiB for 64 dimensions, which the
// processor's prefetching does not run past, so the block two on is fetched meanwhile.
template <int M>
WIM_ALWAYS_INLINE void key_block(const float* q, const float* keys, int64_t head_dim, float* scores,
                                 int64_t lds) {
    __m512 acc[M];
#pragma GCC unroll 8
    for (int r = 0; r < M; ++r) {
        acc[r] = _mm512_setzero_ps();
    }
    const char* ahead = reinterpret_cast<const char*>(keys + 2 * head_dim * kBlock);
    for (int64_t i = 0; i < head_dim; ++i) {
        _mm_prefetch(ahead + 64 * i, _MM_HINT_T0);
        const __m512 key = _mm512_loadu_ps(keys + i * kBlock);
#pragma GCC unroll 8
        for (int r = 0; r < M; ++r) {
            acc[r] = _mm512_fmadd_ps(_mm512_set1_ps(q[r * head_dim + i]), key, acc[r]);
        }
    }
#pragma GCC unroll 8
    for (int r = 0; r < M; ++r) {
        _mm512_storeu_ps(scores + r * lds, acc[r]);
    }
}

template <int M>
void key_scores_m(const float* q, int64_t ldq, float scale, const float* keys, int64_t n,
                  int64_t head_dim, float* scores, int64_t lds) {
    // The same products as scaling each query value where it is used.
    thread_local std::vector<float> scaled_q;
    scaled_q.resize(static_cast<std::size_t>(M * head_dim));
    for (int r = 0; r < M; ++r) {
        for (int64_t i = 0; i < head_dim; ++i) {
            scaled_q[static_cast<std::size_t>(r * head_dim + i)] = q[r * ldq + i] * scale;
        }
    }
    for (int64_t b = 0; b < (n + kBlock - 1) / kBlock; ++b) {
        key_block<M>(scaled_q.data(), keys + b * head_dim * kBlock, head_dim, scores + b * kBlock,
                     lds);
    }
}

void key_scores(const float* q, int m, int64_t ldq, float scale, const float* keys, int64_t n,
                int64_t head_dim, float* scores, int64_t lds) {
    using Fn =
        void (*)(const float*, int64_t, float, const float*, int64_t, int64_t, float*, int64_t);
    static constexpr Fn kByRows[] = {key_scores_m<1>, key_scores_m<2>, key_scores_m<3>,
                                     key_scores_m<4>, key_scores_m<5>, key_scores_m<6>,
                                     key_scores_m<7>, key_scores_m<8>};
    for (int done = 0; done < m; done += 8) {
        const int rows = std::min(8, m - done);
        kByRows[rows - 1](q + done * ldq, ldq, scale, keys, n, head_dim, scores + done * lds, lds);
    }
}

// Up to 64 dimensions (four vectors, the last `lanes` wide) of the weighted values of M rows:
// each value vector is loaded once for the M rows.
template <int M>
void value_columns(const float* p, int64_t ldp, const float* values, int64_t n, int64_t head_dim,
                   __mmask16 last_lanes, int vectors, float* out, int64_t ldo) {
    __m512 acc[M][4];
#pragma GCC unroll 8
    for (int r = 0; r < M; ++r) {
#pragma GCC unroll 4
        for (int v = 0; v < 4; ++v) {
            acc[r][v] = _mm512_setzero_ps();
        }
    }
    for (int64_t t = 0; t < n; ++t) {
        __m512 value[4];
#pragma GCC unroll 4
        for (int v = 0; v < 4; ++v) {
            const __mmask16 lanes = v + 1 < vectors    ? static_cast<__mmask16>(0xFFFF)
                                    : v + 1 == vectors ? last_lanes
                                                       : static_cast<__mmask16>(0);
            value[v] = _mm512_maskz_loadu_ps(lanes, values + t * head_dim + 16 * v);
        }
#pragma GCC unroll 8
        for (int r = 0; r < M; ++r) {
            const __m512 a = _mm512_set1_ps(p[r * ldp + t]);
#pragma GCC unroll 4
            for (int v = 0; v < 4; ++v) {
                acc[r][v] = _mm512_fmadd_ps(a, value[v], acc[r][v]);
            }
        }
    }
#pragma GCC unroll 8
    for (int r = 0; r < M; ++r) {
#pragma GCC unroll 4
        for (int v = 0; v < 4; ++v) {
            const __mmask16 lanes = v + 1 < vectors    ? static_cast<__mmask16>(0xFFFF)
                                    : v + 1 == vectors ? last_lanes
                                                       : static_cast<__mmask16>(0);
            _mm512_mask_storeu_ps(out + r * ldo + 16 * v, lanes, acc[r][v]);
        }
    }
}

void weighted_values(const float* p, int m, int64_t ldp, const float* values, int64_t n,
                     int64_t head_dim, float* out, int64_t ldo) {
    using Fn = void (*)(const float*, int64_t, const float*, int64_t, int64_t, __mmask16, int,
                        float*, int64_t);
    // Six rows of four accumulators, four values and a broadcast fill the registers.
    static constexpr Fn kByRows[] = {value_columns<1>, value_columns<2>, value_columns<3>,
                                     value_columns<4>, value_columns<5>, value_columns<6>};
    for (int64_t i = 0; i < head_dim; i += 64) {
        const int64_t width = std::min<int64_t>(64, head_dim - i);
        const int vectors = static_cast<int>((width + 15) / 16);
        const int64_t last = width - 16 * (vectors - 1);
        const auto last_lanes = static_cast<__mmask16>((1u << last) - 1);
        for (int done = 0; done < m; done += 6) {
            const int rows = std::min(6, m - done);
            kByRows[rows - 1](p + done * ldp, ldp, values + i, n, head_dim, last_lanes, vectors,
                              out + done * ldo + i, ldo);
        }
    }
}

}  // namespace

const KernelTable& avx512_kernels() {
    static const KernelTable table = [] {
        KernelTable t = avx2_kernels();
        t.half_to_float = half_to_float;
        t.dequantize = dequantize_blocks;
        t.dot_rows = dot_rows;
        t.quantised_rows = true;
        t.key_scores = key_scores;
        t.weighted_values = weighted_values;
        // The product's softmax gives the same bits in vectors twice as wide.
        t.softmax = [](float* x, int64_t n) { gemm::softmax_rows(x, 1, n, n); };
        return t;
    }();
    return table;
}

}  // namespace wim_dax::stt::engines::cpu_math::kernels
