#pragma once

// Timed transcript segments as SubRip and WebVTT text.

#include <cstdint>
#include <span>
#include <string>

namespace wim_dax::history {

struct TimedSegment {
    std::string text;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
};

namespace subtitles {

std::string render_srt(std::span<const TimedSegment> segments);
std::string render_vtt(std::span<const TimedSegment> segments);

}  // namespace subtitles
}  // namespace wim_dax::history
