/*
 * Packs matrix B into panels of kPanelWidth columns and hands products to the AVX-512 kernels,
 * which read B in that layout. Callers ask available first, then pack, then multiply, as multiply
 * itself has no fallback. PackedB holds float panels in its own or a placed buffer, while
 * half-precision matrices are rearranged within their own bytes.
 */
#include "stt/engines/whisper_ggml/gemm.h"

#include <algorithm>
#include <cstring>

#include "stt/engines/whisper_ggml/kernels.h"

namespace wim_dax::stt::engines::whisper_ggml::gemm {

void multiply_avx512(int64_t m, const float* a, int64_t lda, float alpha, const PackedB& b,
                     float* c, int64_t ldc, bool accumulate, const Epilogue& epilogue);
void multiply_half_avx512(int64_t m, const float* a, int64_t lda, const HalfPanels& b, float* c,
                          int64_t ldc, bool accumulate, const Epilogue& epilogue);
void softmax_rows_avx512(float* x, int64_t rows, int64_t n, int64_t ld);
void half_row_avx512(const std::byte* src, float* dst, int64_t n);

bool available() {
    return kernels::kernel_family() == kernels::KernelFamily::Avx512;
}

std::size_t PackedB::size(int64_t n, int64_t k) {
    // Whole panels, the last one padded: 70 columns of 4 steps take 3 * 4 * 32 = 384 floats. The
    // division has to come first for the rounding up to work.
    return static_cast<std::size_t>((n + kPanelWidth - 1) / kPanelWidth * k * kPanelWidth);
}

void PackedB::resize(int64_t n, int64_t k) {
    n_ = n;
    k_ = k;
    // Placed memory is used as it is, so whoever places it must provide at least size(n, k)
    // floats.
    if (placed_ != nullptr) {
        data_ = placed_;
        return;
    }
    own_.resize(size(n, k));
    data_ = own_.data();
}

void PackedB::pack_rows(const std::byte* data, TensorType type, int64_t n, int64_t k,
                        std::size_t row_bytes, ThreadPool* pool) {
    resize(n, k);
    const auto pack = [&](int64_t p0, int64_t p1) {
        thread_local std::vector<float> row;
        row.resize(static_cast<std::size_t>(k));
        for (int64_t p = p0; p < p1; ++p) {
            float* out = data_ + p * k * kPanelWidth;
            for (int64_t j = 0; j < kPanelWidth; ++j) {
                const int64_t column = p * kPanelWidth + j;
                // The kernel reads all 32 lanes of a panel, so the columns past n are zeroed; with
                // n = 70 the third panel holds 6 columns and 26 of zeros.
                if (column >= n) {
                    for (int64_t t = 0; t < k; ++t) {
                        out[t * kPanelWidth + j] = 0.0f;
                    }
                    continue;
                }
                const std::byte* source = data + static_cast<std::size_t>(column) * row_bytes;
                const float* values = reinterpret_cast<const float*>(source);
                if (type == TensorType::F16) {
                    half_row_avx512(source, row.data(), k);
                    values = row.data();
                } else if (type != TensorType::F32) {
                    const TensorView one_row{type, {k, 1, 1, 1}, source};
                    kernels::rows_to_f32(one_row, 0, 1, row.data());
                    values = row.data();
                }
                for (int64_t t = 0; t < k; ++t) {
                    out[t * kPanelWidth + j] = values[t];
                }
            }
        }
    };
    // Each task writes its own panel, so panels can be packed in parallel. The encoder packs from
    // inside pool tasks and passes no pool.
    if (pool != nullptr) {
        pool->for_range(panels(), 1, pack);
    } else {
        pack(0, panels());
    }
}

void PackedB::pack_columns(const float* b, int64_t k, int64_t n, int64_t ld) {
    resize(n, k);
    for (int64_t p = 0; p < panels(); ++p) {
        const int64_t width = std::min(kPanelWidth, n - p * kPanelWidth);
        float* out = data_ + p * k * kPanelWidth;
        // A row of b already holds one step's columns next to each other, so each step is one
        // copy; only the last panel can be narrower than 32.
        for (int64_t t = 0; t < k; ++t) {
            std::memcpy(out + t * kPanelWidth, b + t * ld + p * kPanelWidth,
                        static_cast<std::size_t>(width) * sizeof(float));
            std::fill(out + t * kPanelWidth + width, out + (t + 1) * kPanelWidth, 0.0f);
        }
    }
}

void multiply(int64_t m, const float* a, int64_t lda, float alpha, const PackedB& b, float* c,
              int64_t ldc, bool accumulate, const Epilogue& epilogue) {
    multiply_avx512(m, a, lda, alpha, b, c, ldc, accumulate, epilogue);
}

void multiply(int64_t m, const float* a, int64_t lda, const HalfPanels& b, float* c, int64_t ldc,
              bool accumulate, const Epilogue& epilogue) {
    multiply_half_avx512(m, a, lda, b, c, ldc, accumulate, epilogue);
}

void arrange_half_panels(std::byte* data, int64_t n, int64_t k) {
    auto* halves = reinterpret_cast<uint16_t*>(data);
    // A panel takes the bytes of its own rows, so one panel's rows are copied aside at a time.
    std::vector<uint16_t> rows(static_cast<std::size_t>(kPanelWidth * k));
    // Only whole panels are rearranged: of 70 rows the first 64 go into two panels and the last 6
    // stay in row order.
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

void panel_row(const HalfPanels& b, int64_t j, float* out) {
    // Row j has to lie in a whole panel. For j = 37 and b.k = 4 it is lane 5 of panel 1, so its
    // values start at 1 * 4 * 32 + 5 = 133 and lie 32 apart.
    const auto* halves = reinterpret_cast<const uint16_t*>(b.data) +
                         j / kPanelWidth * b.k * kPanelWidth + j % kPanelWidth;
    for (int64_t t = 0; t < b.k; ++t) {
        out[t] = half_to_float(halves[t * kPanelWidth]);
    }
}

void softmax_rows(float* x, int64_t rows, int64_t n, int64_t ld) {
    softmax_rows_avx512(x, rows, n, ld);
}

}  // namespace wim_dax::stt::engines::whisper_ggml::gemm
