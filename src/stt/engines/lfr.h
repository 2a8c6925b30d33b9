#pragma once

// Low-frame-rate stacking of feature rows and per-column normalisation (CMVN).

#include <cstddef>
#include <span>

#include "stt/engines/feature_matrix.h"

namespace wim_dax::stt::engines {

// Rows i*shift .. i*shift+window-1 concatenated into row i; no padding, an incomplete last
// window is dropped. `window` and `shift` must not be 0.
FeatureMatrix apply_lfr(const FeatureMatrix& features, std::size_t window, std::size_t shift);

// y = (x + neg_mean[c]) * inv_stddev[c] for every column c that both lists reach.
void apply_cmvn(FeatureMatrix& features, std::span<const float> neg_mean,
                std::span<const float> inv_stddev);

}  // namespace wim_dax::stt::engines
