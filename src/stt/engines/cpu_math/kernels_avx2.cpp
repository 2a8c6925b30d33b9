// AVX2, FMA and F16C forms of the kernels; this file is compiled with those instruction sets.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "stt/engines/cpu_math/avx2_math.h"
#include "stt/engines/cpu_math/kernel_table.h"
#include "stt/engines/cpu_math/tensor_types.h"

namespace wim_dax::stt::engines::cpu_math::kernels {

namespace {

using avx2::exp_nonpositive;
using avx2::gelu8;

float hsum(__m256 v) {
    __m128 sum = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
    sum = _mm_add_ss(sum, _mm_movehdup_ps(sum));
    return _mm_cvtss_f32(sum);
}

float hmax(__m256 v) {
    __m128 m = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_movehdup_ps(m));
    return _mm_cvtss_f32(m);
}

__m256 load_halves(const std::byte* p) {
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

float scalar_weight(const std::byte* row, bool half, int64_t j) {
    float out;
    dequantize(half ? TensorType::F16 : TensorType::F32, row + (half ? 2 : 4) * j, &out, 1);
    return out;
}

void half_to_float(const std::byte* src, float* dst, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_ps(dst + i, load_halves(src + 2 * i));
    }
    for (; i < n; ++i) {
        dst[i] = scalar_weight(src, true, i);
    }
}

// One weight row against M rows of x, with two accumulators per row to hide FMA latency.
template <int M>
void dot_row(const std::byte* row, bool half, int64_t k, const float* x, int64_t ldx, float* out) {
    __m256 acc[M][2];
    for (int i = 0; i < M; ++i) {
        acc[i][0] = _mm256_setzero_ps();
        acc[i][1] = _mm256_setzero_ps();
    }
    int64_t j = 0;
    for (; j + 16 <= k; j += 16) {
        const __m256 w0 = half ? load_halves(row + 2 * j)
                               : _mm256_loadu_ps(reinterpret_cast<const float*>(row) + j);
        const __m256 w1 = half ? load_halves(row + 2 * (j + 8))
                               : _mm256_loadu_ps(reinterpret_cast<const float*>(row) + j + 8);
        for (int i = 0; i < M; ++i) {
            acc[i][0] = _mm256_fmadd_ps(w0, _mm256_loadu_ps(x + i * ldx + j), acc[i][0]);
            acc[i][1] = _mm256_fmadd_ps(w1, _mm256_loadu_ps(x + i * ldx + j + 8), acc[i][1]);
        }
    }
    for (int i = 0; i < M; ++i) {
        float sum = hsum(_mm256_add_ps(acc[i][0], acc[i][1]));
        for (int64_t t = j; t < k; ++t) {
            sum += scalar_weight(row, half, t) * x[i * ldx + t];
        }
        out[i] = sum;
    }
}

template <int M>
void dot_rows_m(const std::byte* w, std::size_t row_bytes, bool half, int64_t n_begin,
                int64_t n_end, int64_t k, const float* x, int64_t ldx, float* y, int64_t ldy,
                bool accumulate) {
    float out[M];
    for (int64_t n = n_begin; n < n_end; ++n) {
        dot_row<M>(w + static_cast<std::size_t>(n) * row_bytes, half, k, x, ldx, out);
        for (int i = 0; i < M; ++i) {
            float& target = y[i * ldy + n];
            target = accumulate ? target + out[i] : out[i];
        }
    }
}

void plain_rows(TensorType type, const std::byte* w, std::size_t row_bytes, int64_t n_begin,
                int64_t n_end, int64_t k, const float* x, int m, int64_t ldx, float* y, int64_t ldy,
                bool accumulate) {
    const bool half = type == TensorType::F16;
    in_groups_of_eight(m, [&](auto rows, int done) {
        dot_rows_m<rows.value>(w, row_bytes, half, n_begin, n_end, k, x + done * ldx, ldx,
                               y + done * ldy, ldy, accumulate);
    });
}

float dot(const float* a, const float* b, int64_t n) {
    __m256 acc0 = _mm256_setzero_ps();
    __m256 acc1 = _mm256_setzero_ps();
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc0);
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), acc1);
    }
    float sum = hsum(_mm256_add_ps(acc0, acc1));
    for (; i < n; ++i) {
        sum += a[i] * b[i];
    }
    return sum;
}

constexpr int64_t kBlock = 16;  // kernels::kKeyBlock

// One row of q at a time: a block of keys is read from memory once and from the first-level
// cache for the other rows.
void key_scores(const float* q, int m, int64_t ldq, float scale, const float* keys, int64_t n,
                int64_t head_dim, float* scores, int64_t lds) {
    for (int64_t b = 0; b < (n + kBlock - 1) / kBlock; ++b) {
        const float* block = keys + b * head_dim * kBlock;
        for (int r = 0; r < m; ++r) {
            __m256 acc0 = _mm256_setzero_ps();
            __m256 acc1 = _mm256_setzero_ps();
            for (int64_t i = 0; i < head_dim; ++i) {
                const __m256 a = _mm256_set1_ps(q[r * ldq + i] * scale);
                acc0 = _mm256_fmadd_ps(a, _mm256_loadu_ps(block + i * kBlock), acc0);
                acc1 = _mm256_fmadd_ps(a, _mm256_loadu_ps(block + i * kBlock + 8), acc1);
            }
            _mm256_storeu_ps(scores + r * lds + b * kBlock, acc0);
            _mm256_storeu_ps(scores + r * lds + b * kBlock + 8, acc1);
        }
    }
}

// Four vectors of dimensions at a time for one row of p.
void weighted_values(const float* p, int m, int64_t ldp, const float* values, int64_t n,
                     int64_t head_dim, float* out, int64_t ldo) {
    for (int r = 0; r < m; ++r) {
        const float* weights = p + r * ldp;
        int64_t i = 0;
        for (; i + 32 <= head_dim; i += 32) {
            __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(),
                             _mm256_setzero_ps()};
            for (int64_t t = 0; t < n; ++t) {
                const __m256 a = _mm256_set1_ps(weights[t]);
                for (int v = 0; v < 4; ++v) {
                    acc[v] = _mm256_fmadd_ps(a, _mm256_loadu_ps(values + t * head_dim + i + 8 * v),
                                             acc[v]);
                }
            }
            for (int v = 0; v < 4; ++v) {
                _mm256_storeu_ps(out + r * ldo + i + 8 * v, acc[v]);
            }
        }
        for (; i < head_dim; ++i) {
            float sum = 0.0f;
            for (int64_t t = 0; t < n; ++t) {
                sum += weights[t] * values[t * head_dim + i];
            }
            out[r * ldo + i] = sum;
        }
    }
}

void axpy(float a, const float* x, float* y, int64_t n) {
    const __m256 va = _mm256_set1_ps(a);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_ps(y + i,
                         _mm256_fmadd_ps(va, _mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i)));
    }
    for (; i < n; ++i) {
        y[i] += a * x[i];
    }
}

float exp_sum(const float* x, float shift, float* out, int64_t n) {
    const __m256 vshift = _mm256_set1_ps(shift);
    __m256 vsum = _mm256_setzero_ps();
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 e = exp_nonpositive(_mm256_sub_ps(_mm256_loadu_ps(x + i), vshift));
        _mm256_storeu_ps(out + i, e);
        vsum = _mm256_add_ps(vsum, e);
    }
    float sum = hsum(vsum);
    for (; i < n; ++i) {
        out[i] = std::exp(x[i] - shift);
        sum += out[i];
    }
    return sum;
}

void softmax(float* x, int64_t n) {
    __m256 vmax = _mm256_set1_ps(-INFINITY);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        vmax = _mm256_max_ps(vmax, _mm256_loadu_ps(x + i));
    }
    float max = hmax(vmax);
    for (; i < n; ++i) {
        max = std::max(max, x[i]);
    }
    const float sum = exp_sum(x, max, x, n);
    const float inv = 1.0f / sum;
    const __m256 vinv = _mm256_set1_ps(inv);
    for (i = 0; i + 8 <= n; i += 8) {
        _mm256_storeu_ps(x + i, _mm256_mul_ps(_mm256_loadu_ps(x + i), vinv));
    }
    for (; i < n; ++i) {
        x[i] *= inv;
    }
}

void gelu(float* x, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_ps(x + i, gelu8(_mm256_loadu_ps(x + i)));
    }
    for (; i < n; ++i) {
        x[i] = gelu_tanh(x[i]);
    }
}

void gate(const float* x, const float* gate, float* out, int64_t n) {
    const __m256 one = _mm256_set1_ps(1.0f);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 g = _mm256_loadu_ps(gate + i);
        const __m256 e = exp_nonpositive(
            _mm256_sub_ps(_mm256_setzero_ps(), _mm256_andnot_ps(_mm256_set1_ps(-0.0f), g)));
        const __m256 numerator =
            _mm256_blendv_ps(one, e, _mm256_cmp_ps(g, _mm256_setzero_ps(), _CMP_LT_OQ));
        const __m256 s = _mm256_div_ps(numerator, _mm256_add_ps(one, e));
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_loadu_ps(x + i), s));
    }
    for (; i < n; ++i) {
        out[i] = x[i] * sigmoid(gate[i]);
    }
}

void layer_norm(const float* x, float* y, int64_t n, const float* gain, const float* bias,
                float eps) {
    __m256 vsum = _mm256_setzero_ps();
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        vsum = _mm256_add_ps(vsum, _mm256_loadu_ps(x + i));
    }
    float sum = hsum(vsum);
    for (; i < n; ++i) {
        sum += x[i];
    }
    const float mean = sum / static_cast<float>(n);
    const __m256 vmean = _mm256_set1_ps(mean);
    __m256 vvar = _mm256_setzero_ps();
    for (i = 0; i + 8 <= n; i += 8) {
        const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(x + i), vmean);
        vvar = _mm256_fmadd_ps(d, d, vvar);
    }
    float var = hsum(vvar);
    for (; i < n; ++i) {
        var += (x[i] - mean) * (x[i] - mean);
    }
    const float scale = 1.0f / std::sqrt(var / static_cast<float>(n) + eps);
    const __m256 vscale = _mm256_set1_ps(scale);
    for (i = 0; i + 8 <= n; i += 8) {
        const __m256 d = _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(x + i), vmean), vscale);
        _mm256_storeu_ps(y + i,
                         _mm256_fmadd_ps(d, _mm256_loadu_ps(gain + i), _mm256_loadu_ps(bias + i)));
    }
    for (; i < n; ++i) {
        y[i] = (x[i] - mean) * scale * gain[i] + bias[i];
    }
}

WIM_ALWAYS_INLINE float read_half(const std::byte* p) {
    uint16_t h;
    __builtin_memcpy(&h, p, sizeof h);
    return _cvtsh_ss(h);
}

// For each byte of fifth bits, its eight lanes: 16 where the lane's bit is set, else 0.
struct FifthBitLanes {
    alignas(32) int32_t lanes[256][8];
};
constexpr FifthBitLanes make_fifth_bit_lanes() {
    FifthBitLanes table{};
    for (int byte = 0; byte < 256; ++byte) {
        for (int lane = 0; lane < 8; ++lane) {
            table.lanes[byte][lane] = ((byte >> lane) & 1) << 4;
        }
    }
    return table;
}
constexpr FifthBitLanes kFifthBits = make_fifth_bit_lanes();

// One block of 32 four- or five-bit values: x = q d + m. Byte j of the 16 holds value j in its
// low nibble and value j + 16 in its high one; bit j of qh is value j's fifth bit. The bytes are
// widened to lanes straight from memory, so no lane moves between registers.
WIM_ALWAYS_INLINE void expand_small_block(const uint8_t* qs, uint32_t qh, bool five_bits, float d,
                                          float m, float* out) {
    const __m256i first =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(qs)));
    const __m256i second =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(qs + 8)));
    const __m256i nibble = _mm256_set1_epi32(0x0F);
    __m256i parts[4] = {_mm256_and_si256(first, nibble), _mm256_and_si256(second, nibble),
                        _mm256_srli_epi32(first, 4), _mm256_srli_epi32(second, 4)};
    if (five_bits) {
#pragma GCC unroll 4
        for (int part = 0; part < 4; ++part) {
            parts[part] =
                _mm256_or_si256(parts[part], _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                                 kFifthBits.lanes[(qh >> (8 * part)) & 0xFFu])));
        }
    }
    const __m256 vd = _mm256_set1_ps(d);
    const __m256 vm = _mm256_set1_ps(m);
#pragma GCC unroll 4
    for (int part = 0; part < 4; ++part) {
        _mm256_storeu_ps(out + 8 * part, _mm256_fmadd_ps(_mm256_cvtepi32_ps(parts[part]), vd, vm));
    }
}

// Bit `bit` of each byte moved to bit 4, the other bits cleared; 16-bit shifts move no bit that
// lands on bit 4 across a byte.
WIM_ALWAYS_INLINE __m256i bit_to_fifth(__m256i bytes, int bit) {
    const __m256i moved = bit <= 4 ? _mm256_sll_epi16(bytes, _mm_cvtsi32_si128(4 - bit))
                                   : _mm256_srl_epi16(bytes, _mm_cvtsi32_si128(bit - 4));
    return _mm256_and_si256(moved, _mm256_set1_epi8(0x10));
}

// 32 values of 0 to 31, one to a byte: x = q d - m.
WIM_ALWAYS_INLINE void expand_bytes(__m256i q, float d, float m, float* out) {
    const __m256 vd = _mm256_set1_ps(d);
    const __m256 vm = _mm256_set1_ps(m);
    const __m128i halves[2] = {_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1)};
#pragma GCC unroll 4
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes =
            part % 2 == 0 ? halves[part / 2] : _mm_srli_si128(halves[part / 2], 8);
        const __m256 values = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
        _mm256_storeu_ps(out + 8 * part, _mm256_fmsub_ps(values, vd, vm));
    }
}

// The scales d sc and offsets dmin mn of a q5_K super-block's eight sub-blocks, read from its
// twelve bytes of six-bit pairs four at a time, as q5_k_scale_and_min reads them one by one.
WIM_ALWAYS_INLINE void q5_k_factors(const uint8_t* packed, float d, float dmin, float* scales,
                                    float* mins) {
    uint32_t word[3];
    __builtin_memcpy(word, packed, sizeof word);
    constexpr uint32_t kLow6 = 0x3F3F3F3F;
    constexpr uint32_t kLow4 = 0x0F0F0F0F;
    constexpr uint32_t kTop2 = 0x03030303;  // after a shift by 6
    const uint64_t sc =
        (word[0] & kLow6) | uint64_t{(word[2] & kLow4) | (((word[0] >> 6) & kTop2) << 4)} << 32;
    const uint64_t mn = (word[1] & kLow6) |
                        uint64_t{((word[2] >> 4) & kLow4) | (((word[1] >> 6) & kTop2) << 4)} << 32;
    const auto as_floats = [](uint64_t bytes) {
        const __m128i eight = _mm_cvtsi64_si128(static_cast<long long>(bytes));
        return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eight));
    };
    _mm256_store_ps(scales, _mm256_mul_ps(as_floats(sc), _mm256_set1_ps(d)));
    _mm256_store_ps(mins, _mm256_mul_ps(as_floats(mn), _mm256_set1_ps(dmin)));
}

// A q5_K super-block of 256: sub-block 2c holds the low nibbles of chunk c's 32 bytes,
// sub-block 2c + 1 the high ones, and sub-block j's fifth bits are bit j of the 32 high-bit
// bytes. q d sc is exact, so q (d sc) - dmin mn rounds as the plain form does.
WIM_ALWAYS_INLINE void expand_q5_k(const std::byte* block, float* out) {
    alignas(32) float scales[8];
    alignas(32) float mins[8];
    q5_k_factors(reinterpret_cast<const uint8_t*>(block + 4), read_half(block),
                 read_half(block + 2), scales, mins);
    // Each sub-block broadcasts its factors from memory, a load; kept in registers, they would
    // take two shuffles each.
    asm volatile("" : : : "memory");
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 16));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
#pragma GCC unroll 4
    for (int chunk = 0; chunk < 4; ++chunk) {
        const __m256i bytes =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 48) + chunk);
        const __m256i nibbles[2] = {_mm256_and_si256(bytes, nibble),
                                    _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)};
#pragma GCC unroll 4
        for (int half = 0; half < 2; ++half) {
            const int j = 2 * chunk + half;
            expand_bytes(_mm256_or_si256(nibbles[half], bit_to_fifth(high, j)), scales[j], mins[j],
                         out + 32 * j);
        }
    }
}

WIM_ALWAYS_INLINE void expand_q8_0(const std::byte* block, float* out) {
    const __m256 vd = _mm256_set1_ps(read_half(block));
#pragma GCC unroll 4
    for (int part = 0; part < 4; ++part) {
        const __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + 2 + 8 * part));
        _mm256_storeu_ps(out + 8 * part,
                         _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(q)), vd));
    }
}

// One block of a type of blocks of 32 four- or five-bit values.
template <TensorType kType>
WIM_ALWAYS_INLINE void expand_small(const std::byte* block, float* out) {
    constexpr bool kWithMin = kType == TensorType::Q4_1 || kType == TensorType::Q5_1;
    constexpr bool kFiveBits = kType == TensorType::Q5_0 || kType == TensorType::Q5_1;
    const float d = read_half(block);
    const float m = kWithMin ? read_half(block + 2) : -(kFiveBits ? 16.0f : 8.0f) * d;
    const std::byte* rest = block + (kWithMin ? 4 : 2);
    uint32_t qh = 0;
    if constexpr (kFiveBits) {
        __builtin_memcpy(&qh, rest, sizeof qh);
        rest += 4;
    }
    expand_small_block(reinterpret_cast<const uint8_t*>(rest), qh, kFiveBits, d, m, out);
}

// Elements of a quantised row expanded at once: a block, or q5_K's super-block.
template <TensorType kType>
constexpr int64_t kStep = kType == TensorType::Q5_K ? 256 : 32;

template <TensorType kType>
WIM_ALWAYS_INLINE void expand_step(const std::byte* step, float* out) {
    if constexpr (kType == TensorType::Q5_K) {
        expand_q5_k(step, out);
    } else if constexpr (kType == TensorType::Q8_0) {
        expand_q8_0(step, out);
    } else {
        expand_small<kType>(step, out);
    }
}

// R quantised weight rows against M rows of x. Each step of each row is expanded once into the
// first-level cache, then each weight vector is loaded once for the M rows and each x vector
// once for the R rows. The rows are read side by side, which the processor's prefetching
// follows poorly: the rows at least 8 KiB on are fetched meanwhile, a little at each step.
template <TensorType kType, int M, int R>
void quantised_block(const std::byte* w, std::size_t row_bytes, int64_t k, const float* x,
                     int64_t ldx, float* y, int64_t ldy, bool accumulate) {
    constexpr std::size_t kStepBytes = storage_bytes(kType, kStep<kType>);
    constexpr std::size_t kAheadPerStep = (R * kStepBytes + 63) / 64 * 64;
    const char* ahead =
        reinterpret_cast<const char*>(w) + std::max<std::size_t>(R * row_bytes, 8192);
    __m256 acc[R][M];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) {
        for (int i = 0; i < M; ++i) {
            acc[r][i] = _mm256_setzero_ps();
        }
    }
    alignas(32) float expanded[R][kStep<kType>];
    for (int64_t j = 0; j < k; j += kStep<kType>) {
        for (std::size_t line = 0; line < kAheadPerStep; line += 64) {
            _mm_prefetch(ahead + line, _MM_HINT_T0);
        }
        ahead += kAheadPerStep;
        const std::size_t offset = static_cast<std::size_t>(j / kStep<kType>) * kStepBytes;
        // A super-block's expansion is long already: unrolled over the rows too, the loop would
        // outgrow the processor's micro-op cache and wait on instruction decoding.
        const auto expand_row = [&](int r) {
            expand_step<kType>(w + static_cast<std::size_t>(r) * row_bytes + offset, expanded[r]);
        };
        if constexpr (kStep<kType> == 32) {
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r) {
                expand_row(r);
            }
        } else {
#pragma GCC unroll 1
            for (int r = 0; r < R; ++r) {
                expand_row(r);
            }
        }
#pragma GCC unroll 4
        for (int64_t v = 0; v < kStep<kType>; v += 8) {
            __m256 wv[R];
#pragma GCC unroll 8
            for (int r = 0; r < R; ++r) {
                wv[r] = _mm256_load_ps(expanded[r] + v);
            }
#pragma GCC unroll 8
            for (int i = 0; i < M; ++i) {
                __m256 xv = _mm256_loadu_ps(x + i * ldx + j + v);
                // Kept in a register: folded into each multiply-add, it would be loaded R times.
                asm("" : "+x"(xv));
#pragma GCC unroll 8
                for (int r = 0; r < R; ++r) {
                    acc[r][i] = _mm256_fmadd_ps(wv[r], xv, acc[r][i]);
                }
            }
        }
    }
    for (int i = 0; i < M; ++i) {
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            const float sum = hsum(acc[r][i]);
            float& target = y[i * ldy + r];
            target = accumulate ? target + sum : sum;
        }
    }
}

// Weight rows at once: at least eight chains of multiply-adds to cover their latency, and no
// more accumulators (R M) than the registers hold beside R weight vectors and one x vector.
template <int M>
constexpr int kQuantisedRows = M == 1   ? 8
                               : M == 2 ? 4
                               : M == 3 ? 3
                               : M <= 6 ? 2
                                        : 1;

template <TensorType kType, int M>
void quantised_rows_m(const std::byte* w, std::size_t row_bytes, int64_t n_begin, int64_t n_end,
                      int64_t k, const float* x, int64_t ldx, float* y, int64_t ldy,
                      bool accumulate) {
    constexpr int R = kQuantisedRows<M>;
    int64_t n = n_begin;
    for (; n + R <= n_end; n += R) {
        quantised_block<kType, M, R>(w + static_cast<std::size_t>(n) * row_bytes, row_bytes, k, x,
                                     ldx, y + n, ldy, accumulate);
    }
    for (; n < n_end; ++n) {
        quantised_block<kType, M, 1>(w + static_cast<std::size_t>(n) * row_bytes, row_bytes, k, x,
                                     ldx, y + n, ldy, accumulate);
    }
}

template <TensorType kType>
void quantised_rows(const std::byte* w, std::size_t row_bytes, int64_t n_begin, int64_t n_end,
                    int64_t k, const float* x, int m, int64_t ldx, float* y, int64_t ldy,
                    bool accumulate) {
    in_groups_of_eight(m, [&](auto rows, int done) {
        quantised_rows_m<kType, rows.value>(w, row_bytes, n_begin, n_end, k, x + done * ldx, ldx,
                                            y + done * ldy, ldy, accumulate);
    });
}

void dot_rows(TensorType type, const std::byte* w, std::size_t row_bytes, int64_t n_begin,
              int64_t n_end, int64_t k, const float* x, int m, int64_t ldx, float* y, int64_t ldy,
              bool accumulate) {
    with_type(type, [&](auto stored) {
        if constexpr (is_plain(stored.value)) {
            plain_rows(type, w, row_bytes, n_begin, n_end, k, x, m, ldx, y, ldy, accumulate);
        } else {
            quantised_rows<stored.value>(w, row_bytes, n_begin, n_end, k, x, m, ldx, y, ldy,
                                         accumulate);
        }
    });
}

void dequantize_blocks(TensorType type, const std::byte* src, float* dst, int64_t n) {
    with_type(type, [&](auto stored) {
        constexpr TensorType kType = stored.value;
        if constexpr (kType == TensorType::F16) {
            half_to_float(src, dst, n);
        } else if constexpr (kType == TensorType::F32) {
            cpu_math::dequantize(kType, src, dst, n);
        } else {
            constexpr std::size_t kStepBytes = storage_bytes(kType, kStep<kType>);
            for (int64_t j = 0; j < n; j += kStep<kType>) {
                expand_step<kType>(src + static_cast<std::size_t>(j / kStep<kType>) * kStepBytes,
                                   dst + j);
            }
        }
    });
}

}  // namespace

const KernelTable& avx2_kernels() {
    static const KernelTable table{.half_to_float = half_to_float,
                                   .dequantize = dequantize_blocks,
                                   .dot_rows = dot_rows,
                                   .quantised_rows = true,
                                   .key_scores = key_scores,
                                   .weighted_values = weighted_values,
                                   .dot = dot,
                                   .axpy = axpy,
                                   .exp_sum = exp_sum,
                                   .softmax = softmax,
                                   .gelu = gelu,
                                   .gate = gate,
                                   .layer_norm = layer_norm};
    return table;
}

}  // namespace wim_dax::stt::engines::cpu_math::kernels
