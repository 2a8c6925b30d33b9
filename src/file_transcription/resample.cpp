#include "file_transcription/resample.h"

#include <algorithm>
#include <cmath>

#include "audio_toolkit/wav_samples.h"

namespace wim_dax::file_transcription {

std::vector<float> resample_to_16k(std::span<const float> samples, std::uint32_t rate) {
    if (samples.empty() || rate == 16000 || rate == 0) {
        return {samples.begin(), samples.end()};
    }
    const std::size_t n = samples.size();
    // The readers refuse rates below the minimum; a rate that got past them still grows the
    // audio no further than the minimum would, before anything is reserved.
    const std::size_t most = n * (16000 / audio_toolkit::kMinWavSampleRate);
    const auto m = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::round(16000.0 / rate * static_cast<double>(n))), 1, most);
    std::vector<float> out;
    out.reserve(m);  // filled in one pass, not zeroed first
    // Output i sits at input position i * rate / 16000, kept exact as a whole part and a
    // remainder that advance by the rate's own parts: no division per sample.
    const std::uint32_t whole = rate / 16000;
    const std::uint32_t part = rate % 16000;
    std::size_t k = 0;
    std::uint32_t remainder = 0;
    for (std::size_t i = 0; i < m; ++i) {
        if (k + 1 < n) {
            const float f = static_cast<float>(remainder) * (1.0f / 16000.0f);
            out.push_back((1.0f - f) * samples[k] + f * samples[k + 1]);
        } else {
            out.push_back(samples[std::min(k, n - 1)]);
        }
        k += whole;
        remainder += part;
        if (remainder >= 16000) {
            remainder -= 16000;
            ++k;
        }
    }
    return out;
}

}  // namespace wim_dax::file_transcription
