#pragma once

// The FastConformer encoder: 8x subsampling by three stride-2 convolutions, then 24 conformer
// blocks (macaron feed-forward, relative-position attention, convolution module).

#include <cstdint>
#include <vector>

#include "stt/engines/cpu_math/thread_pool.h"
#include "stt/engines/feature_matrix.h"
#include "stt/engines/parakeet_tdt/weights.h"

namespace wim_dax::stt::engines::parakeet_tdt {

// Rows of kWidth, one per 80 ms, for the first `valid` rows of `features`.
std::vector<float> encode(const Weights& weights, const FeatureMatrix& features, std::size_t valid,
                          cpu_math::ThreadPool& pool);

// The encoder's frames for `valid` feature rows.
inline int64_t encoded_frames(int64_t valid) {
    for (int i = 0; i < 3; ++i) {
        valid = (valid - 1) / 2 + 1;
    }
    return valid;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
