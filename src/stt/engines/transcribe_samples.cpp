/*
 * Pads samples with zeros for an engine run, then takes the leading part back out of the segment
 * times, so callers see times in their own samples.
 */
#include "stt/engines/transcribe_samples.h"

#include <algorithm>

namespace wim_dax::stt::engines {
namespace {

constexpr std::size_t kSamplesPerMs = 16;

}  // namespace

std::vector<float> pad_with_silence(std::span<const float> samples, std::uint32_t leading_ms,
                                    std::uint32_t trailing_ms) {
    std::vector<float> padded(kSamplesPerMs * leading_ms, 0.0f);
    padded.insert(padded.end(), samples.begin(), samples.end());
    padded.resize(padded.size() + kSamplesPerMs * trailing_ms, 0.0f);
    return padded;
}

void shift_segments(TranscriptionResult& result, std::uint32_t leading_ms) {
    if (!result.segments) {
        return;
    }
    const float shift = static_cast<float>(leading_ms) / 1000.0f;
    for (auto& segment : *result.segments) {
        // With 500 ms of leading silence, a segment from 0.3 to 1.7 s becomes 0 to 1.2 s; the
        // clamp catches starts inside the silence.
        segment.start = std::max(segment.start - shift, 0.0f);
        segment.end = std::max(segment.end - shift, 0.0f);
    }
}

}  // namespace wim_dax::stt::engines
