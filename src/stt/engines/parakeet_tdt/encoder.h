#pragma once

// The FastConformer encoder: 8x subsampling by three stride-2 convolutions, then 24 conformer
// blocks (macaron feed-forward, relative-position attention, convolution module).

#include <cstdint>
#include <vector>

#include "stt/engines/cpu_math/thread_pool.h"
#include "stt/engines/feature_matrix.h"
#include "stt/engines/parakeet_tdt/weights.h"

namespace wim_dax::stt::engines::parakeet_tdt {

// Feature rows per encoder frame.
inline constexpr int64_t kSubsampling = 8;
// A recording of up to core + 2 context frames is encoded whole. A longer one is encoded in
// windows of `core` frames, each heard with up to `context` frames on either side, so that its
// time and memory grow with its length rather than its square; every frame is kept from the one
// window it is the core of, and decoding walks them all as one.
struct Windows {
    int64_t core = 500;
    int64_t context = 125;

    int64_t longest() const { return core + 2 * context; }
};

// Rows of kWidth, one per 80 ms, for the first `valid` rows of `features`.
std::vector<float> encode(const Weights& weights, const FeatureMatrix& features, std::size_t valid,
                          cpu_math::ThreadPool& pool, const Windows& windows = {});

// The encoder's frames for `valid` feature rows.
inline int64_t encoded_frames(int64_t valid) {
    for (int i = 0; i < 3; ++i) {
        valid = (valid - 1) / 2 + 1;
    }
    return valid;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
