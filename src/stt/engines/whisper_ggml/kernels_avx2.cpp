// AVX2, FMA and F16C forms of the kernels; this file is compiled with those instruction sets.
#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "stt/engines/whisper_ggml/kernel_table.h"
#include "stt/engines/whisper_ggml/tensor_types.h"

namespace wim_dax::stt::engines::whisper_ggml::kernels {

namespace {

// Folds the vector in half three times. For lanes 1 to 8, adding the two 128-bit halves gives 6,
// 8, 10, 12, adding the upper pair to the lower gives 16, 20, and the last step gives 36.
float hsum(__m256 v) {
    __m128 sum = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
    sum = _mm_add_ss(sum, _mm_movehdup_ps(sum));
    return _mm_cvtss_f32(sum);
}

// The same three folds as hsum, with max in place of add.
float hmax(__m256 v) {
    __m128 m = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_movehdup_ps(m));
    return _mm_cvtss_f32(m);
}

// Reads 16 bytes, eight f16 values, with no alignment needed. All 16 must be readable, so the
// loops call it only while a full vector remains.
__m256 load_halves(const std::byte* p) {
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Reads element j of an f16 or f32 row for the tails shorter than a vector. j counts elements, so
// the byte offset is 2j or 4j.
float scalar_weight(const std::byte* row, bool half, int64_t j) {
    float out;
    dequantize(half ? TensorType::F16 : TensorType::F32, row + (half ? 2 : 4) * j, &out, 1);
    return out;
}

// exp for x <= 0 (softmax and GELU need no more); below -87 it gives 0.
__m256 exp_nonpositive(__m256 x) {
    // The mask is taken before the clamp, which would otherwise hide which lanes were below -87.
    // Those lanes are zeroed at the end, and this is how -inf becomes exactly 0.
    const __m256 underflow = _mm256_cmp_ps(x, _mm256_set1_ps(-87.0f), _CMP_LT_OQ);
    // Inputs above 0 are treated as 0 and give 1. The lower bound keeps the exponent built below
    // in range: at -87, fx is -126 and the biased exponent is 1, the smallest that is still a
    // normal float.
    x = _mm256_max_ps(_mm256_min_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(-87.0f));
    // Splits x into fx * ln 2 + r, with fx the nearest integer to x / ln 2, so that the polynomial
    // sees only a small r. For x = -1, fx is floor(-1.443 + 0.5) = -1 and r is about -0.307;
    // exp(r) is about 0.736, and halving it gives 0.368.
    const __m256 fx = _mm256_floor_ps(
        _mm256_fmadd_ps(x, _mm256_set1_ps(1.44269504088896341f), _mm256_set1_ps(0.5f)));
    // ln 2 is subtracted in two parts, 0.693359375 and -0.00021219444. The first has few
    // significant bits, so its product with fx is exact and r keeps its low bits.
    x = _mm256_fnmadd_ps(fx, _mm256_set1_ps(0.693359375f), x);
    x = _mm256_fnmadd_ps(fx, _mm256_set1_ps(-2.12194440e-4f), x);
    __m256 y = _mm256_set1_ps(1.9875691500e-4f);
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.3981999507e-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(8.3334519073e-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(4.1665795894e-2f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.6666665459e-1f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(5.0000001201e-1f));
    y = _mm256_fmadd_ps(y, _mm256_mul_ps(x, x), x);
    y = _mm256_add_ps(y, _mm256_set1_ps(1.0f));
    // Builds 2^fx by writing fx + 127 straight into the exponent field of a float.
    const __m256i exponent =
        _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(fx), _mm256_set1_epi32(127)), 23);
    y = _mm256_mul_ps(y, _mm256_castsi256_ps(exponent));
    return _mm256_andnot_ps(underflow, y);
}

// gelu_tanh of each value.
__m256 gelu8(__m256 x) {
    const __m256 one = _mm256_set1_ps(1.0f);
    // u is the argument of the tanh. The result 0.5 * x * (1 + tanh u) equals x / (1 + exp(-2u)),
    // which needs one exponential and no tanh.
    const __m256 u =
        _mm256_mul_ps(_mm256_mul_ps(x, _mm256_set1_ps(kGeluScale)),
                      _mm256_fmadd_ps(_mm256_mul_ps(x, x), _mm256_set1_ps(kGeluCubic), one));
    // Clearing the sign bit gives |u|, so the exponent -2|u| is never positive, as exp_nonpositive
    // requires. For negative u the fraction is multiplied through by e = exp(2u), giving x * e /
    // (1 + e). With u = -1, e is 0.135 and the factor is 0.119, the same as 0.5 * (1 + tanh(-1)).
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), u);
    const __m256 e = exp_nonpositive(_mm256_mul_ps(_mm256_set1_ps(-2.0f), magnitude));
    const __m256 negative = _mm256_cmp_ps(u, _mm256_setzero_ps(), _CMP_LT_OQ);
    const __m256 numerator = _mm256_blendv_ps(one, e, negative);
    return _mm256_div_ps(_mm256_mul_ps(x, numerator), _mm256_add_ps(one, e));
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
    // Each weight vector is loaded, and converted if it is f16, once and then used for all M rows
    // of x; that is the gain over M separate dot products.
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
        // The last k % 16 elements are added one by one, as a full load would run past the end of
        // the row. With k = 20, j stops at 16 and four remain.
        for (int64_t t = j; t < k; ++t) {
            sum += scalar_weight(row, half, t) * x[i * ldx + t];
        }
        out[i] = sum;
    }
}

// n is the absolute row number both in w and in the columns of y: y is not shifted by n_begin.
// Calls with disjoint row ranges therefore write disjoint elements of the same y.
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

void dot_rows(TensorType type, const std::byte* w, std::size_t row_bytes, int64_t n_begin,
              int64_t n_end, int64_t k, const float* x, int m, int64_t ldx, float* y, int64_t ldy,
              bool accumulate) {
    // Any type other than F16 is read as f32, so block-quantised weights must not be passed here.
    const bool half = type == TensorType::F16;
    using Fn = void (*)(const std::byte*, std::size_t, bool, int64_t, int64_t, int64_t,
                        const float*, int64_t, float*, int64_t, bool);
    static constexpr Fn kByRows[] = {dot_rows_m<1>, dot_rows_m<2>, dot_rows_m<3>, dot_rows_m<4>,
                                     dot_rows_m<5>, dot_rows_m<6>, dot_rows_m<7>, dot_rows_m<8>};
    // Takes the rows of x in groups of up to eight, each with a loop compiled for that exact
    // count: m = 19 runs as 8, 8 and 3. When m is 0 nothing is written.
    for (int done = 0; done < m; done += 8) {
        const int rows = std::min(8, m - done);
        kByRows[rows - 1](w, row_bytes, half, n_begin, n_end, k, x + done * ldx, ldx,
                          y + done * ldy, ldy, accumulate);
    }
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

// key_scores handles a block as exactly two vectors of eight, so this cannot change without
// changing its loop as well as the layout of the keys.
constexpr int64_t kBlock = 16;  // kernels::kKeyBlock

// One row of q at a time: a block of keys is read from memory once and from the first-level
// cache for the other rows.
void key_scores(const float* q, int m, int64_t ldq, float scale, const float* keys, int64_t n,
                int64_t head_dim, float* scores, int64_t lds) {
    // Within a block, the 16 keys' values for one dimension lie side by side, so one broadcast
    // element of q updates 16 scores at once. Whole blocks are read and written: for n = 20, two
    // blocks are used and 32 scores stored per row. Both keys and each row of scores need room up
    // to the next multiple of 16, and lds must be at least that large.
    for (int64_t b = 0; b < (n + kBlock - 1) / kBlock; ++b) {
        const float* block = keys + b * head_dim * kBlock;
        for (int r = 0; r < m; ++r) {
            __m256 acc0 = _mm256_setzero_ps();
            __m256 acc1 = _mm256_setzero_ps();
            for (int64_t i = 0; i < head_dim; ++i) {
                // Scaling the query element here makes the scores come out already scaled, with no
                // second pass over them.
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
    // Each output row is the sum over t of weights[t] times row t of values. Unlike the keys,
    // values are plain rows of head_dim floats. The sums for 32 dimensions stay in registers
    // across all n rows, and out is written once at the end. It is overwritten, not added to, so n
    // = 0 gives zeros.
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
        // Dimensions beyond the last multiple of 32 are summed singly; a head_dim of 64 never gets
        // here.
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
        // Each vector is loaded before its result is stored at the same index, so out may be x
        // itself, as softmax relies on. x must not exceed shift: here a larger value would be
        // clamped to 1, while the tail below would return the true exponential.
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
    // Starting from -inf leaves the maximum to the scalar loop when n is below 8.
    __m256 vmax = _mm256_set1_ps(-INFINITY);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        vmax = _mm256_max_ps(vmax, _mm256_loadu_ps(x + i));
    }
    float max = hmax(vmax);
    for (; i < n; ++i) {
        max = std::max(max, x[i]);
    }
    // Subtracting the maximum makes the largest term exp(0) = 1, so with a finite maximum nothing
    // overflows and the sum is at least 1. For 1000 and 999 the terms are 1 and 0.368, and the
    // results 0.731 and 0.269.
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
    // Both loops compute the tanh form, so an element gets the same function whether it falls in a
    // full vector or in the tail.
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_ps(x + i, gelu8(_mm256_loadu_ps(x + i)));
    }
    for (; i < n; ++i) {
        x[i] = gelu_tanh(x[i]);
    }
}

void layer_norm(const float* x, float* y, int64_t n, const float* gain, const float* bias,
                float eps) {
    // Three passes: mean, variance, then output. Only the last one writes, and it reads each x
    // before storing the y of the same index, so y may be the same array as x. n must not be 0,
    // since both averages divide by it.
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
    // The variance is divided by n, not n - 1. eps sits inside the root, so a constant input with
    // a positive eps gives a finite scale and an output equal to bias.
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

// Copies the two bytes instead of casting the pointer, so p needs no alignment. The call is
// qualified because the array version of half_to_float in this file hides the scalar one.
float read_half(const std::byte* p) {
    uint16_t h;
    __builtin_memcpy(&h, p, sizeof h);
    return whisper_ggml::half_to_float(h);
}

// The fifth bits of 8 elements, from 8 bits of the mask, as 0 or 16 per lane.
__m256i fifth_bits(uint32_t bits) {
    // Each lane tests its own bit: bits = 5 sets lanes 0 and 2 to 16 and leaves the others 0.
    const __m256i lanes = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i set = _mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits)), lanes), lanes);
    return _mm256_and_si256(set, _mm256_set1_epi32(16));
}

// One block of 32 four- or five-bit values: x = q d + m.
void expand_small_block(const uint8_t* qs, uint32_t qh, bool five_bits, float d, float m,
                        float* out) {
    // The 16 bytes hold elements 0 to 15 in their low nibbles and 16 to 31 in their high ones, so
    // a first byte of 0xA3 gives element 0 the value 3 and element 16 the value 10. The shift
    // works on 16-bit units and drags in bits of the neighbouring byte, which the mask then
    // removes.
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(qs));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i low = _mm_and_si128(packed, nibble);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(packed, 4), nibble);
    const __m256 vd = _mm256_set1_ps(d);
    const __m256 vm = _mm256_set1_ps(m);
    // The parts are in element order, so part p covers elements 8p to 8p + 7 and takes its fifth
    // bits from byte p of qh.
    const __m128i parts[4] = {low, _mm_srli_si128(low, 8), high, _mm_srli_si128(high, 8)};
    for (int part = 0; part < 4; ++part) {
        __m256i q = _mm256_cvtepu8_epi32(parts[part]);
        if (five_bits) {
            q = _mm256_or_si256(q, fifth_bits((qh >> (8 * part)) & 0xFFu));
        }
        _mm256_storeu_ps(out + 8 * part, _mm256_fmadd_ps(_mm256_cvtepi32_ps(q), vd, vm));
    }
}

void dequantize_blocks(TensorType type, const std::byte* src, float* dst, int64_t n) {
    // For the block types n should be a multiple of 32: only n / 32 whole blocks are expanded, and
    // elements after them are left unwritten. F16 takes any n.
    const auto& info = type_info(type);
    const bool with_min = type == TensorType::Q4_1 || type == TensorType::Q5_1;
    const bool five_bits = type == TensorType::Q5_0 || type == TensorType::Q5_1;
    switch (type) {
        case TensorType::F16:
            half_to_float(src, dst, n);
            return;
        case TensorType::Q8_0:
            for (int64_t b = 0; b < n / 32; ++b) {
                // A block is a two-byte f16 scale followed by 32 signed bytes, widened with their
                // sign and multiplied by the scale.
                const std::byte* block = src + b * info.block_bytes;
                const __m256 vd = _mm256_set1_ps(read_half(block));
                for (int part = 0; part < 4; ++part) {
                    const __m128i q =
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + 2 + 8 * part));
                    _mm256_storeu_ps(
                        dst + 32 * b + 8 * part,
                        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(q)), vd));
                }
            }
            return;
        case TensorType::Q4_0:
        case TensorType::Q4_1:
        case TensorType::Q5_0:
        case TensorType::Q5_1:
            for (int64_t b = 0; b < n / 32; ++b) {
                const std::byte* block = src + b * info.block_bytes;
                const float d = read_half(block);
                // Types without a stored minimum are centred by one derived from the scale, so all
                // four share the form q * d + m. For Q5_0 with d = 0.5, m is -8, and a stored 19
                // becomes 1.5.
                const float m = with_min ? read_half(block + 2) : -(five_bits ? 16.0f : 8.0f) * d;
                // The header is the scale, then the minimum if there is one; five-bit types follow
                // it with four bytes of fifth bits, one per element, before the 16 bytes of
                // nibbles.
                const std::byte* rest = block + (with_min ? 4 : 2);
                uint32_t qh = 0;
                if (five_bits) {
                    __builtin_memcpy(&qh, rest, sizeof qh);
                    rest += 4;
                }
                expand_small_block(reinterpret_cast<const uint8_t*>(rest), qh, five_bits, d, m,
                                   dst + 32 * b);
            }
            return;
        default:
            whisper_ggml::dequantize(type, src, dst, n);
    }
}

}  // namespace

// The kernels above have internal linkage and are reached from outside through this table. Its
// entries may be called only on a processor with AVX2, FMA and F16C. quantised_rows is false in
// keeping with dot_rows, which reads only f16 and f32 rows.
const KernelTable& avx2_kernels() {
    static const KernelTable table{.half_to_float = half_to_float,
                                   .dequantize = dequantize_blocks,
                                   .dot_rows = dot_rows,
                                   .quantised_rows = false,
                                   .key_scores = key_scores,
                                   .weighted_values = weighted_values,
                                   .dot = dot,
                                   .axpy = axpy,
                                   .exp_sum = exp_sum,
                                   .softmax = softmax,
                                   .gelu = gelu,
                                   .layer_norm = layer_norm};
    return table;
}

}  // namespace wim_dax::stt::engines::whisper_ggml::kernels
