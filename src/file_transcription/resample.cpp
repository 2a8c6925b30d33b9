#include "file_transcription/resample.h"

#include <algorithm>
#include <cmath>

namespace wim_dax::file_transcription {

std::vector<float> resample_to_16k(std::span<const float> samples, std::uint32_t rate) {
    if (samples.empty() || rate == 16000 || rate == 0) {
        return {samples.begin(), samples.end()};
    }
    const std::size_t n = samples.size();
    const auto m = std::max<std::size_t>(
        static_cast<std::size_t>(std::round(16000.0 / rate * static_cast<double>(n))), 1);
    std::vector<float> out(m);
    // Output i sits at input position i * rate / 16000; integer arithmetic keeps that exact and
    // spares a floating division per sample.
    const std::uint64_t step = rate;
    for (std::size_t i = 0; i < m; ++i) {
        const std::uint64_t scaled = i * step;
        const std::size_t k = std::min<std::size_t>(scaled / 16000, n - 1);
        if (k + 1 < n) {
            const float f = static_cast<float>(scaled - k * 16000) * (1.0f / 16000.0f);
            out[i] = (1.0f - f) * samples[k] + f * samples[k + 1];
        } else {
            out[i] = samples[k];
        }
    }
    return out;
}

}  // namespace wim_dax::file_transcription
