#pragma once

// The buffers of one pass through transformer blocks, rows of the model's width each.

#include <cstdint>
#include <vector>

namespace wim_dax::stt::engines::whisper_ggml {

struct Activations {
    std::vector<float> x;  // the residual stream
    std::vector<float> norm;
    std::vector<float> q;
    std::vector<float> k;
    std::vector<float> v;
    std::vector<float> attended;
    std::vector<float> hidden;  // four times the width

    void resize(int64_t rows, int64_t width) {
        const auto n = static_cast<std::size_t>(rows * width);
        for (auto* buffer : {&x, &norm, &q, &k, &v, &attended}) {
            buffer->resize(n);
        }
        hidden.resize(4 * n);
    }
};

}  // namespace wim_dax::stt::engines::whisper_ggml
