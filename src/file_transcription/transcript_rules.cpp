/*
 * Stateless checks and conversions on transcript segments, with times in milliseconds worked out
 * from 16 kHz sample counts.
 */
#include "file_transcription/transcript_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "platform/text/trim.h"

namespace wim_dax::file_transcription {

std::uint64_t duration_ms_of(std::size_t sample_count) {
    return static_cast<std::uint64_t>(
        std::round(static_cast<double>(sample_count) / 16000.0 * 1000.0));
}

bool has_usable_timestamps(std::span<const history::TimedSegment> segments,
                           std::uint64_t duration_ms) {
    // No segments gives false; two or more count as timing without a look at their times.
    if (segments.size() != 1) {
        return segments.size() >= 2;
    }
    const auto& s = segments.front();
    if (s.start_ms >= s.end_ms || duration_ms == 0) {
        return false;
    }
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // Nine times the duration could pass the 64-bit limit, so the product is capped at kMax first.
    const std::uint64_t nine_tenths = (duration_ms > kMax / 9 ? kMax : 9 * duration_ms) / 10;
    // For 10000 ms, a segment from 200 to 9200 gives false (start not above 200, length not below
    // 9000); one starting at 201, or one from 200 to 9199, gives true.
    return s.start_ms > duration_ms / 50 || s.end_ms - s.start_ms < nine_tenths;
}

std::vector<history::TimedSegment> whole_file_fallback_segments(std::size_t sample_count,
                                                                std::string_view text,
                                                                bool suppress) {
    const auto trimmed = text::trim_ascii(text);
    if (suppress || trimmed.empty()) {
        return {};
    }
    return {{.text = std::string(trimmed), .start_ms = 0, .end_ms = duration_ms_of(sample_count)}};
}

std::vector<std::string> distinct_speaker_ids(
    std::span<const history::SpeakerLabeledSegment> segments) {
    std::set<std::string> ids;
    for (const auto& segment : segments) {
        const auto id = text::trim_ascii(segment.speaker_id);
        // Compared after trimming, so a padded "unknown" is dropped too; the comparison heeds
        // case.
        if (!id.empty() && id != "unknown") {
            ids.emplace(id);
        }
    }
    return {ids.begin(), ids.end()};
}

}  // namespace wim_dax::file_transcription
