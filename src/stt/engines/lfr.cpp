/*
 * Prepares feature rows for a model: apply_lfr joins neighbouring rows into fewer, wider ones, and
 * apply_cmvn shifts and scales columns in place.
 */
#include "stt/engines/lfr.h"

#include <algorithm>
#include <cassert>

namespace wim_dax::stt::engines {

FeatureMatrix apply_lfr(const FeatureMatrix& features, std::size_t window, std::size_t shift) {
    assert(window > 0 && shift > 0);
    const std::size_t width = window * features.cols;
    // Without this test the unsigned subtraction below would wrap to a huge row count.
    if (features.rows < window) {
        return FeatureMatrix(0, width);
    }
    // With window 7 and shift 6, 13 rows give (13 - 7) / 6 + 1 = 2 rows, starting at input rows 0
    // and 6.
    FeatureMatrix stacked((features.rows - window) / shift + 1, width);
    for (std::size_t i = 0; i < stacked.rows; ++i) {
        const auto first =
            features.values.begin() + static_cast<std::ptrdiff_t>(i * shift * features.cols);
        // Rows are contiguous, so one copy covers the whole window.
        std::copy_n(first, width, stacked.row(i).begin());
    }
    return stacked;
}

void apply_cmvn(FeatureMatrix& features, std::span<const float> neg_mean,
                std::span<const float> inv_stddev) {
    // Columns beyond the shorter list keep their values.
    const std::size_t columns = std::min({features.cols, neg_mean.size(), inv_stddev.size()});
    for (std::size_t r = 0; r < features.rows; ++r) {
        auto row = features.row(r);
        for (std::size_t c = 0; c < columns; ++c) {
            row[c] = (row[c] + neg_mean[c]) * inv_stddev[c];
        }
    }
}

}  // namespace wim_dax::stt::engines
