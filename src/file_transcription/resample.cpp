#include "file_transcription/resample.h"

#include <algorithm>
#include <cmath>

namespace wim_dax::file_transcription {

std::vector<float> resample_to_16k(std::span<const float> samples, std::uint32_t rate) {
    if (samples.empty() || rate == 16000) {
        return {samples.begin(), samples.end()};
    }
    const double ratio = 16000.0 / static_cast<double>(rate);
    const std::size_t n = samples.size();
    const auto m = std::max<std::size_t>(
        static_cast<std::size_t>(std::round(ratio * static_cast<double>(n))), 1);
    std::vector<float> out;
    out.reserve(m);  // filled in one pass, not zeroed first
    for (std::size_t i = 0; i < m; ++i) {
        const double position = static_cast<double>(i) / ratio;
        // The position is never negative, so truncation is the floor.
        const auto k = static_cast<std::size_t>(position);
        const std::size_t k2 = std::min(k + 1, n - 1);
        if (k == k2) {
            out.push_back(samples[k]);
            continue;
        }
        const auto f = static_cast<float>(position - static_cast<double>(k));
        out.push_back((1.0f - f) * samples[k] + f * samples[k2]);
    }
    return out;
}

}  // namespace wim_dax::file_transcription
