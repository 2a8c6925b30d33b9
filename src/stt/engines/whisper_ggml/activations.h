#pragma once

// The buffers of one pass through transformer blocks, rows of the model's width each. All but the
// residual stream are views into one allocation, which a caller may also use whole for work that
// comes before or after the blocks.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace wim_dax::stt::engines::whisper_ggml {

struct Activations {
    std::vector<float> x;  // the residual stream
    float* norm = nullptr;
    float* q = nullptr;
    float* k = nullptr;
    float* v = nullptr;
    float* attended = nullptr;
    float* hidden = nullptr;  // four times the width

    // Gives each view rows x width values and the shared buffer at least `at_least` values.
    void resize(int64_t rows, int64_t width, std::size_t at_least = 0) {
        const auto n = static_cast<std::size_t>(rows * width);
        x.resize(n);
        shared_.resize(std::max(9 * n, at_least));
        float* next = shared_.data();
        for (float** view : {&norm, &q, &k, &v, &attended}) {
            *view = next;
            next += n;
        }
        hidden = next;
    }

    std::span<float> shared() { return shared_; }
    // The hidden view and what follows it: free while attention runs.
    std::span<float> from_hidden() {
        return std::span<float>(shared_).subspan(static_cast<std::size_t>(hidden - shared_.data()));
    }

private:
    std::vector<float> shared_;
};

}  // namespace wim_dax::stt::engines::whisper_ggml
