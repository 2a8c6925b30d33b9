/*
 * Multiplies matrices in 8-bit integers and picks the kernels that do it. Weights::from_rows
 * rounds and lays out W once; Rows::shape sizes the input's storage, Rows::quantise fills it, and
 * multiply then cuts C into tiles of one panel by up to twelve rows. Both quantise and multiply
 * take their kernel from form(), which settles at its first call. The rounding here and the tile
 * kernels share the panel layout, the padding and the offset of 128, so these can only change
 * together.
 */
#include "stt/engines/cpu_math/int8_product.h"

#include <algorithm>
#include <cmath>

#include "stt/engines/cpu_math/checked_ranges.h"
#include "stt/engines/cpu_math/int8_kernels.h"
#include "stt/engines/cpu_math/kernels.h"

namespace wim_dax::stt::engines::cpu_math::int8 {

namespace {

// Leaving out -128 keeps the range symmetric: a rounded value plus kOffset lies in 1 to 255.
constexpr float kLargest = 127.0f;

bool has_avx512_vnni() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx512vnni");
#else
    return false;
#endif
}

// What rounds x to its integer: the largest magnitude maps to 127 (0 for a row of zeros).
float inverse_scale(float largest) {
    return largest > 0.0f ? kLargest / largest : 0.0f;
}

int8_t rounded(float x, float inverse) {
    // With a largest magnitude of 2 the inverse is 63.5, so 0.5 gives 31.75 and rounds to 32. The
    // clamp comes before the cast, keeping the value within int8_t.
    return static_cast<int8_t>(std::clamp(std::nearbyint(x * inverse), -kLargest, kLargest));
}

}  // namespace

float quantise_row_generic(const float* x, int64_t k, int64_t depth, uint8_t* out) {
    float largest = 0.0f;
    for (int64_t i = 0; i < k; ++i) {
        largest = std::max(largest, std::abs(x[i]));
    }
    const float inverse = inverse_scale(largest);
    for (int64_t i = 0; i < k; ++i) {
        out[i] = static_cast<uint8_t>(rounded(x[i], inverse) + kOffset);
    }
    std::fill(out + k, out + depth, static_cast<uint8_t>(kOffset));
    return largest / kLargest;
}

void tile_generic(const Tile& t) {
    for (int64_t i = 0; i < t.rows; ++i) {
        const uint8_t* a = t.a + i * t.lda;
        for (int64_t j = 0; j < t.cols; ++j) {
            int32_t sum = 0;
            for (int64_t s = 0; s < t.depth; ++s) {
                // Step 5 of column 3 is at (1 x 32 + 3) x 4 + 1 = 141: group 1 of four steps, lane
                // 3, byte 1.
                sum += static_cast<int32_t>(a[s]) *
                       t.panel[(s / kStep * kPanelWidth + j) * kStep + s % kStep];
            }
            // The bytes of A carry +128, which adds 128 times the column's weights to the sum. A
            // value of 2 against a weight of 3 gives 130 x 3 = 390; less the offset of 384, that
            // leaves 6.
            const float value =
                std::fma(static_cast<float>(sum - t.offsets[j]), t.w_scales[j] * t.a_scales[i],
                         t.bias != nullptr ? t.bias[j] : 0.0f);
            float& out = t.c[i * t.ldc + j];
            out = t.accumulate ? out + value : value;
        }
    }
}

Form form() {
    static const Form chosen = [] {
        switch (kernels::kernel_family()) {
            case kernels::KernelFamily::Avx512:
                // The Avx512 family does not imply VNNI, but it does require AVX2, so that form is
                // the fallback.
                return has_avx512_vnni() ? Form::Avx512Vnni : Form::Avx2;
            case kernels::KernelFamily::Avx2:
                return Form::Avx2;
            case kernels::KernelFamily::Generic:
                break;
        }
        return Form::Generic;
    }();
    return chosen;
}

Weights Weights::from_rows(const TensorView& rows) {
    Weights w;
    w.n_ = rows.rows();
    w.k_ = rows.row_length();
    const int64_t depth = w.depth();
    // Zeros stand in the padding, so it adds nothing to a sum. For n = 40 and k = 10 there are 2
    // panels of depth 12, or 768 bytes. depth() and panels() read k_ and n_, which must be set
    // first.
    w.values_.assign(static_cast<std::size_t>(w.panels() * kPanelWidth * depth), 0);
    w.scales_.assign(static_cast<std::size_t>(w.panels() * kPanelWidth), 0.0f);
    w.offsets_.assign(w.scales_.size(), 0);
    std::vector<float> row(static_cast<std::size_t>(w.k_));
    for (int64_t j = 0; j < w.n_; ++j) {
        kernels::rows_to_f32(rows, j, j + 1, row.data());
        float largest = 0.0f;
        for (const float v : row) {
            largest = std::max(largest, std::abs(v));
        }
        const float inverse = inverse_scale(largest);
        int8_t* panel = w.values_.data() + j / kPanelWidth * depth * kPanelWidth;
        int32_t sum = 0;
        for (int64_t s = 0; s < w.k_; ++s) {
            const int8_t q = rounded(row[static_cast<std::size_t>(s)], inverse);
            // Row 37 of W is lane 5 of panel 1; its step 6 lands at (1 x 32 + 5) x 4 + 2 = 150
            // within that panel.
            panel[(s / kStep * kPanelWidth + j % kPanelWidth) * kStep + s % kStep] = q;
            sum += q;
        }
        w.scales_[static_cast<std::size_t>(j)] = largest / kLargest;
        w.offsets_[static_cast<std::size_t>(j)] = kOffset * sum;
    }
    return w;
}

void Rows::shape(int64_t m, int64_t k) {
    m_ = m;
    k_ = k;
    depth_ = (k + kStep - 1) / kStep * kStep;
    // Resizing may move the storage, so pointers from row() or scales() do not outlive a call to
    // shape, and no thread may be in quantise meanwhile.
    values_.resize(static_cast<std::size_t>(m * depth_));
    scales_.resize(static_cast<std::size_t>(m));
}

void Rows::quantise(const float* x, int64_t ldx, int64_t r0, int64_t r1) {
    const auto quantise_row = form() == Form::Avx512Vnni ? quantise_row_avx512
                              : form() == Form::Avx2     ? quantise_row_avx2
                                                         : quantise_row_generic;
    check_rows(x + r0 * ldx, r1 - r0, static_cast<std::size_t>(k_) * sizeof(float),
               static_cast<std::size_t>(ldx) * sizeof(float), "The rows to round to 8 bits");
    for (int64_t r = r0; r < r1; ++r) {
        // A row writes only its own depth_ bytes and its own scale, which is why threads with
        // disjoint ranges do not collide.
        scales_[static_cast<std::size_t>(r)] =
            quantise_row(x + r * ldx, k_, depth_, values_.data() + r * depth_);
    }
}

void multiply(const Rows& a, int64_t r0, int64_t r1, const Weights& w, int64_t p0, int64_t p1,
              float* c, int64_t ldc, bool accumulate, const float* bias) {
    const auto tile = form() == Form::Avx512Vnni ? tile_avx512_vnni
                      : form() == Form::Avx2     ? tile_avx2
                                                 : tile_generic;
    // A's stride comes from a and the depth of the sums from w, so both must have been made for
    // the same k.
    check_rows(a.row(r0), r1 - r0, static_cast<std::size_t>(a.depth()),
               static_cast<std::size_t>(a.depth()), "The 8-bit product's A");
    check_ends(w.panel(p0), static_cast<std::size_t>((p1 - p0) * w.depth() * kPanelWidth),
               "The 8-bit product's W");
    const int64_t first_column = p0 * kPanelWidth;
    // The last panel may be partly filled: with n = 40, panel 1 covers only columns 32 to 39.
    check_rows(
        c + r0 * ldc + first_column, r1 - r0,
        static_cast<std::size_t>(std::min(p1 * kPanelWidth, w.n()) - first_column) * sizeof(float),
        static_cast<std::size_t>(ldc) * sizeof(float), "The 8-bit product's C");
    for (int64_t p = p0; p < p1; ++p) {
        const int64_t column = p * kPanelWidth;
        for (int64_t r = r0; r < r1; r += kTileRows) {
            // Rows and columns count from the start of the whole of C, so callers sharing the work
            // pass the same c and bias. Thirty rows go as tiles of 12, 12 and 6.
            tile({.a = a.row(r),
                  .lda = a.depth(),
                  .a_scales = a.scales() + r,
                  .rows = std::min(kTileRows, r1 - r),
                  .panel = w.panel(p),
                  .w_scales = w.scales(p),
                  .offsets = w.offsets(p),
                  .depth = w.depth(),
                  .cols = std::min(kPanelWidth, w.n() - column),
                  .bias = bias != nullptr ? bias + column : nullptr,
                  .c = c + r * ldc + column,
                  .ldc = ldc,
                  .accumulate = accumulate});
        }
    }
}

}  // namespace wim_dax::stt::engines::cpu_math::int8
