/*
 * Serves the float kernels through one table of function pointers, chosen once per process from
 * what the processor supports and an environment variable. The public functions check the memory
 * ranges of a call and then pass it to the table, whose vector forms do not have their loads
 * checked. Most of the logic beyond that is in rows_to_f32, which expands stored weights, and in
 * dot_rows, which uses it when the chosen table cannot multiply quantised rows directly.
 */
#include "stt/engines/cpu_math/kernels.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "stt/engines/cpu_math/checked_ranges.h"
#include "stt/engines/cpu_math/kernel_table.h"

namespace wim_dax::stt::engines::cpu_math::kernels {

namespace {

// All three features are needed together; a processor lacking one of them gets the generic family.
bool has_avx2() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
           __builtin_cpu_supports("f16c");
#else
    return false;
#endif
}

bool has_avx512() {
#if defined(__x86_64__)
    // AVX2 is required too, because the AVX-512 table keeps AVX2 forms for some of its kernels.
    return has_avx2() && __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}

KernelFamily best_family() {
    return has_avx512() ? KernelFamily::Avx512
           : has_avx2() ? KernelFamily::Avx2
                        : KernelFamily::Generic;
}

struct Family {
    std::string_view name;
    // A function rather than a table, so that only the chosen family's is called.
    const KernelTable& (*table)();
};

// In the order of KernelFamily.
constexpr Family kFamilies[] = {
    {"generic", generic_kernels}, {"avx2", avx2_kernels}, {"avx512", avx512_kernels}};

const Family& family(KernelFamily f) {
    // The enum's value is the index, so a new family needs the same place in both lists.
    return kFamilies[static_cast<std::size_t>(f)];
}

// A family the processor lacks, or a name that is none, leaves the best one.
KernelFamily family_from_environment() {
    const KernelFamily best = best_family();
    const char* asked = std::getenv("WIM_DAX_WHISPER_KERNELS");
    for (std::size_t i = 0; asked != nullptr && i < std::size(kFamilies); ++i) {
        const auto f = static_cast<KernelFamily>(i);
        // The comparison relies on the enum running from the least to the most demanding family.
        // On an AVX2 processor "avx512" fails 2 <= 1 and is passed over, while "generic" is taken.
        // The name must match exactly, including case.
        if (kFamilies[i].name == asked && f <= best) {
            return f;
        }
    }
    return best;
}

const KernelTable& table() {
    static const KernelTable& chosen = family(kernel_family()).table();
    return chosen;
}

// The vector forms are compiled without AddressSanitizer's check of every load (see
// checked_ranges.h): each front checks the whole ranges its call reads and writes.
void check_floats(const float* x, int64_t n, const char* what) {
    check_rows(x, 1, static_cast<std::size_t>(n) * sizeof(float), 0, what);
}

void check_float_rows(const float* x, int64_t rows, int64_t n, int64_t stride, const char* what) {
    check_rows(x, rows, static_cast<std::size_t>(n) * sizeof(float),
               static_cast<std::size_t>(stride) * sizeof(float), what);
}

}  // namespace

KernelFamily kernel_family() {
    // The environment is read at the first call only; setting the variable later changes nothing.
    // The 8-bit product also picks its form from this value, so the variable steers both.
    static const KernelFamily chosen = family_from_environment();
    return chosen;
}

std::string_view kernel_family_name(KernelFamily f) {
    return family(f).name;
}

void rows_to_f32(const TensorView& w, int64_t row_begin, int64_t row_end, float* out) {
    const int64_t k = w.row_length();
    check_rows(w.row(row_begin), row_end - row_begin, w.row_bytes(), w.row_bytes(),
               "The rows to expand");
    check_floats(out, (row_end - row_begin) * k, "The expanded rows");
    if (w.type == TensorType::F16) {
        // One call converts all the rows, which works because they lie end to end, as the check
        // above assumes with its stride of one row.
        table().half_to_float(w.row(row_begin), out, (row_end - row_begin) * k);
        return;
    }
    for (int64_t r = row_begin; r < row_end; ++r) {
        // Output rows count from row_begin, so that row lands at the start of out.
        table().dequantize(w.type, w.row(r), out + (r - row_begin) * k, k);
    }
}

void dot_rows(const TensorView& w, int64_t n_begin, int64_t n_end, const float* x, int m,
              int64_t ldx, float* y, int64_t ldy, bool accumulate) {
    const int64_t k = w.row_length();
    check_ends(w.row(n_begin), static_cast<std::size_t>(n_end - n_begin) * w.row_bytes(),
               "The weight rows");
    check_float_rows(x, m, k, ldx, "The rows of x");
    // y is indexed by the weight row's absolute number: a call for rows 8 to 16 writes columns 8
    // to 15 of each row of y. Callers can thus split the rows over one y.
    check_float_rows(y + n_begin, m, n_end - n_begin, ldy, "The rows of y");
    if (is_plain(w.type) || table().quantised_rows) {
        table().dot_rows(w.type, w.data, w.row_bytes(), n_begin, n_end, k, x, m, ldx, y, ldy,
                         accumulate);
        return;
    }
    // Quantised rows are expanded a few at a time into a buffer that stays in the cache.
    constexpr int64_t kChunk = 8;
    // Each thread has its own buffer, which keeps its capacity from call to call, so repeated
    // products seldom allocate.
    thread_local std::vector<float> expanded;
    expanded.resize(static_cast<std::size_t>(kChunk * k));
    // Taken after the resize, which may move the buffer.
    const auto* bytes = reinterpret_cast<const std::byte*>(expanded.data());
    const std::size_t row_bytes = static_cast<std::size_t>(k) * sizeof(float);
    for (int64_t n = n_begin; n < n_end; n += kChunk) {
        const int64_t rows = std::min(kChunk, n_end - n);
        rows_to_f32(w, n, n + rows, expanded.data());
        // The buffer's rows count from 0, so y moves on by n to compensate. Twenty rows from 0 go
        // as 8, 8 and 4, at y, y + 8 and y + 16. The chunks fill separate columns, so `accumulate`
        // passes through unchanged.
        table().dot_rows(TensorType::F32, bytes, row_bytes, 0, rows, k, x, m, ldx, y + n, ldy,
                         accumulate);
    }
}

void key_scores(const float* q, int m, int64_t ldq, float scale, const float* keys, int64_t n,
                int64_t head_dim, float* scores, int64_t lds) {
    // Keys and scores are checked up to a whole number of blocks, so both need room for the
    // padding past n, although the kernel is given n itself.
    const int64_t positions = (n + kKeyBlock - 1) / kKeyBlock * kKeyBlock;
    check_float_rows(q, m, head_dim, ldq, "The queries");
    check_floats(keys, positions * head_dim, "The keys");
    check_float_rows(scores, m, positions, lds, "The scores");
    table().key_scores(q, m, ldq, scale, keys, n, head_dim, scores, lds);
}
void weighted_values(const float* p, int m, int64_t ldp, const float* values, int64_t n,
                     int64_t head_dim, float* out, int64_t ldo) {
    // Unlike key_scores, this rounds nothing up: p and the values need exactly n positions.
    check_float_rows(p, m, n, ldp, "The weights of the values");
    check_floats(values, n * head_dim, "The values");
    check_float_rows(out, m, head_dim, ldo, "The weighted values");
    table().weighted_values(p, m, ldp, values, n, head_dim, out, ldo);
}
float dot(const float* a, const float* b, int64_t n) {
    check_floats(a, n, "The dot product's a");
    check_floats(b, n, "The dot product's b");
    return table().dot(a, b, n);
}
void axpy(float a, const float* x, float* y, int64_t n) {
    check_floats(x, n, "The x of y += a x");
    check_floats(y, n, "The y of y += a x");
    table().axpy(a, x, y, n);
}
void add(const float* x, float* y, int64_t n) {
    axpy(1.0f, x, y, n);
}
float exp_sum(const float* x, float shift, float* out, int64_t n) {
    check_floats(x, n, "The exponentials' x");
    check_floats(out, n, "The exponentials");
    return table().exp_sum(x, shift, out, n);
}
void softmax(float* x, int64_t n) {
    // The row is overwritten in place, so one check covers both the reads and the writes.
    check_floats(x, n, "The softmax's row");
    table().softmax(x, n);
}
void gelu(float* x, int64_t n) {
    check_floats(x, n, "The GELU's values");
    table().gelu(x, n);
}
void gate(const float* x, const float* gate, float* out, int64_t n) {
    check_floats(x, n, "The gated values");
    // The parameter hides this function's name here; the call below goes to the table's member.
    check_floats(gate, n, "The gate");
    check_floats(out, n, "The gated output");
    table().gate(x, gate, out, n);
}
void layer_norm(const float* x, float* y, int64_t n, const float* gain, const float* bias,
                float eps) {
    check_floats(x, n, "The layer norm's x");
    check_floats(y, n, "The layer norm's y");
    // Gain and bias are each expected to hold n values, one per element of x.
    check_floats(gain, n, "The layer norm's gain");
    check_floats(bias, n, "The layer norm's bias");
    table().layer_norm(x, y, n, gain, bias, eps);
}

}  // namespace wim_dax::stt::engines::cpu_math::kernels
