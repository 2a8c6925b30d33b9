/*
 * Multiplies matrices by laying B out in panels of kPanelWidth columns and running an AVX-512 or
 * AVX2 kernel over them. B comes either from a PackedB or from half-precision weights rearranged
 * in place; both multiply overloads describe it as Panels and meet in multiply_panels, which
 * checks the memory ranges before the kernel starts. Inside a panel, the value of column j at
 * depth t lies at t * kPanelWidth + j, and the packing and reading functions here all depend on
 * that layout.
 */
#include "stt/engines/cpu_math/gemm.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "stt/engines/cpu_math/checked_ranges.h"
#include "stt/engines/cpu_math/gemm_kernels.h"
#include "stt/engines/cpu_math/kernels.h"

namespace wim_dax::stt::engines::cpu_math::gemm {

Family family() {
    switch (kernels::kernel_family()) {
        case kernels::KernelFamily::Avx512:
            return Family::Avx512;
        case kernels::KernelFamily::Avx2:
            return Family::Avx2;
        case kernels::KernelFamily::Generic:
            break;
    }
    return Family::None;
}

std::string_view family_name() {
    switch (family()) {
        case Family::Avx512:
            return "AVX-512";
        case Family::Avx2:
            return "AVX2";
        case Family::None:
            break;
    }
    return "OpenBLAS";
}

bool available() {
    return family() != Family::None;
}

namespace {

// What a product reads and writes, checked whole before its unchecked inner loops run.
void check_ranges(int64_t m, const float* a, int64_t lda, const Panels& b, const float* c,
                  int64_t ldc, const Epilogue& epilogue) {
    check_rows(a, m, static_cast<std::size_t>(b.k) * sizeof(float),
               static_cast<std::size_t>(lda) * sizeof(float), "The product's A");
    // B is measured in whole panels, including the zero padding of the last one, with two bytes a
    // value for halves and four for floats.
    check_ends(b.data,
               static_cast<std::size_t>(b.count() * b.k * kPanelWidth) *
                   (b.half ? sizeof(uint16_t) : sizeof(float)),
               "The product's B");
    check_rows(c, m, static_cast<std::size_t>(b.n) * sizeof(float),
               static_cast<std::size_t>(ldc) * sizeof(float), "The product's C");
    // The bias is optional and is a single row of n floats, so its stride of 0 is never used to
    // reach a second row.
    if (epilogue.bias != nullptr) {
        check_rows(epilogue.bias, 1, static_cast<std::size_t>(b.n) * sizeof(float), 0,
                   "The product's bias");
    }
}

// Callers need available() to be true first: every family other than Avx512 takes the AVX2 kernel
// here, including None.
void multiply_panels(int64_t m, const float* a, int64_t lda, float alpha, const Panels& b, float* c,
                     int64_t ldc, bool accumulate, const Epilogue& epilogue) {
    check_ranges(m, a, lda, b, c, ldc, epilogue);
    if (family() == Family::Avx512) {
        multiply_avx512(m, a, lda, alpha, b, c, ldc, accumulate, epilogue);
    } else {
        multiply_avx2(m, a, lda, alpha, b, c, ldc, accumulate, epilogue);
    }
}

}  // namespace

// Interleaves A in tiles of tile_rows rows and applies alpha on the way. A short last tile is
// filled with zero rows, so out needs room for whole tiles. With 5 rows and tiles of 4, the second
// tile starts at out + 4 * depth and holds row 4 and three zero rows, 8 * depth floats in all.
void pack_a(const float* a, int64_t lda, int64_t rows, int64_t depth, float alpha,
            int64_t tile_rows, float* out) {
    for (int64_t r0 = 0; r0 < rows; r0 += tile_rows) {
        float* panel = out + (r0 / tile_rows) * depth * tile_rows;
        for (int64_t i = 0; i < tile_rows; ++i) {
            const int64_t row = r0 + i;
            if (row >= rows) {
                for (int64_t t = 0; t < depth; ++t) {
                    panel[t * tile_rows + i] = 0.0f;
                }
                continue;
            }
            const float* source = a + row * lda;
            for (int64_t t = 0; t < depth; ++t) {
                panel[t * tile_rows + i] = alpha * source[t];
            }
        }
    }
}

// Moves p up to the next 64-byte boundary. An address 48 bytes past one moves 16 bytes, or 4
// floats; the outer remainder keeps an aligned pointer where it is. The step can reach 15 floats,
// so the buffer needs that much to spare.
float* align_panels(float* p) {
    constexpr std::uintptr_t kLine = 64;
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return p + ((kLine - address % kLine) % kLine) / sizeof(float);
}

// Counts floats, not bytes, with n rounded up to whole panels. If the width were 16, n = 20 and k
// = 3 would give 2 panels of 48 floats, 96 in all.
std::size_t PackedB::size(int64_t n, int64_t k) {
    return static_cast<std::size_t>((n + kPanelWidth - 1) / kPanelWidth * k * kPanelWidth);
}

// Memory set in placed_ is used as it is, so it must already hold size(n, k) floats. Otherwise
// own_ is resized with slack for the alignment, and data_ is worked out again because resizing may
// move the buffer.
void PackedB::shape(int64_t n, int64_t k) {
    n_ = n;
    k_ = k;
    if (placed_ != nullptr) {
        data_ = placed_;
        return;
    }
    own_.resize(size(n, k) + kPanelSlack);
    data_ = align_panels(own_.data());
}

void PackedB::pack_rows(const std::byte* data, TensorType type, int64_t n, int64_t k,
                        std::size_t row_bytes) {
    shape(n, k);
    pack_panels(data, type, row_bytes, 0, panels());
}

// Needs shape() to have run, as it relies on n_, k_ and data_. Each panel fills its own part of
// data_ and the row buffer is thread_local, so threads can pack separate ranges of panels at once.
void PackedB::pack_panels(const std::byte* data, TensorType type, std::size_t row_bytes, int64_t p0,
                          int64_t p1) {
    thread_local std::vector<float> row;
    row.resize(static_cast<std::size_t>(k_));
    for (int64_t p = p0; p < p1; ++p) {
        float* out = data_ + p * k_ * kPanelWidth;
        for (int64_t j = 0; j < kPanelWidth; ++j) {
            const int64_t column = p * kPanelWidth + j;
            // Columns past n_ are written as zeros, so the last panel has its full width and no
            // leftover values from an earlier use of the buffer.
            if (column >= n_) {
                for (int64_t t = 0; t < k_; ++t) {
                    out[t * kPanelWidth + j] = 0.0f;
                }
                continue;
            }
            const std::byte* source = data + static_cast<std::size_t>(column) * row_bytes;
            const float* values = reinterpret_cast<const float*>(source);
            // F32 rows are read where they lie; any other type is first converted, one row at a
            // time, into the thread's buffer.
            if (type != TensorType::F32) {
                const TensorView one_row{type, {k_, 1, 1, 1}, source};
                kernels::rows_to_f32(one_row, 0, 1, row.data());
                values = row.data();
            }
            for (int64_t t = 0; t < k_; ++t) {
                out[t * kPanelWidth + j] = values[t];
            }
        }
    }
}

// Here a source row already holds one depth step across all columns, so each panel takes a
// contiguous slice of it. pack_rows takes the transposed form, where a source row is one column of
// the panels.
void PackedB::pack_columns(const float* b, int64_t k, int64_t n, int64_t ld) {
    shape(n, k);
    for (int64_t p = 0; p < panels(); ++p) {
        const int64_t width = std::min(kPanelWidth, n - p * kPanelWidth);
        float* out = data_ + p * k * kPanelWidth;
        for (int64_t t = 0; t < k; ++t) {
            std::memcpy(out + t * kPanelWidth, b + t * ld + p * kPanelWidth,
                        static_cast<std::size_t>(width) * sizeof(float));
            std::fill(out + t * kPanelWidth + width, out + (t + 1) * kPanelWidth, 0.0f);
        }
    }
}

void multiply(int64_t m, const float* a, int64_t lda, float alpha, const PackedB& b, float* c,
              int64_t ldc, bool accumulate, const Epilogue& epilogue) {
    multiply_panels(m, a, lda, alpha, {b.panel(0), false, b.n(), b.k()}, c, ldc, accumulate,
                    epilogue);
}

void multiply(int64_t m, const float* a, int64_t lda, const HalfPanels& b, float* c, int64_t ldc,
              bool accumulate, const Epilogue& epilogue) {
    multiply_panels(m, a, lda, 1.0f, {b.data, true, b.n, b.k}, c, ldc, accumulate, epilogue);
}

// Works in place, on whole panels only; rows after the last whole panel keep their order. With a
// width of 2 and k = 3, rows a0 a1 a2 and b0 b1 b2 would become a0 b0 a1 b1 a2 b2.
void arrange_half_panels(std::byte* data, int64_t n, int64_t k) {
    auto* halves = reinterpret_cast<uint16_t*>(data);
    // A panel takes the bytes of its own rows, so one panel's rows are copied aside at a time.
    std::vector<uint16_t> rows(static_cast<std::size_t>(kPanelWidth * k));
    for (int64_t p = 0; p < n / kPanelWidth; ++p) {
        uint16_t* panel = halves + p * k * kPanelWidth;
        std::copy_n(panel, rows.size(), rows.begin());
        for (int64_t j = 0; j < kPanelWidth; ++j) {
            const uint16_t* row = rows.data() + j * k;
            for (int64_t t = 0; t < k; ++t) {
                panel[t * kPanelWidth + j] = row[t];
            }
        }
    }
}

// Undoes the interleaving for one row and widens it to floats. If the width were 16, row 20 would
// start at panel 1, lane 4, and its next values would follow 16 halves apart.
void panel_row(const HalfPanels& b, int64_t j, float* out) {
    const auto* halves = reinterpret_cast<const uint16_t*>(b.data) +
                         j / kPanelWidth * b.k * kPanelWidth + j % kPanelWidth;
    for (int64_t t = 0; t < b.k; ++t) {
        out[t] = half_to_float(halves[t * kPanelWidth]);
    }
}

// Works in place and, unlike multiply, needs no panel kernel: without AVX-512 it goes row by row
// through kernels::softmax.
void softmax_rows(float* x, int64_t rows, int64_t n, int64_t ld) {
    check_rows(x, rows, static_cast<std::size_t>(n) * sizeof(float),
               static_cast<std::size_t>(ld) * sizeof(float), "The softmax's rows");
    if (family() == Family::Avx512) {
        softmax_rows_avx512(x, rows, n, ld);
        return;
    }
    for (int64_t r = 0; r < rows; ++r) {
        kernels::softmax(x + r * ld, n);
    }
}

}  // namespace wim_dax::stt::engines::cpu_math::gemm
