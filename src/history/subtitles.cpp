/*
 * Writes timed segments as subtitle text, skipping segments with empty text. Both formats share
 * the cue writer and differ in the header, the cue numbers and the mark before the milliseconds.
 */
#include "history/subtitles.h"

#include <fmt/core.h>

namespace wim_dax::history::subtitles {
namespace {

// With ',' 3723004 ms becomes 01:02:03,004. Hours are not wrapped at 24 and take more digits from
// 100 on.
std::string cue_time(std::uint64_t ms, char separator) {
    return fmt::format("{:02}:{:02}:{:02}{}{:03}", ms / 3600000, ms % 3600000 / 60000,
                       ms % 60000 / 1000, separator, ms % 1000);
}

void append_cue(std::string& out, const TimedSegment& segment, char separator) {
    out += cue_time(segment.start_ms, separator);
    out += " --> ";
    out += cue_time(segment.end_ms, separator);
    out += '\n';
    out += segment.text;
    out += "\n\n";
}

}  // namespace

std::string render_srt(std::span<const TimedSegment> segments) {
    std::string out;
    std::size_t cue = 0;
    for (const auto& segment : segments) {
        if (segment.text.empty()) {
            continue;
        }
        // The number rises only for written cues, so skipped segments leave no gap.
        out += fmt::format("{}\n", ++cue);
        append_cue(out, segment, ',');
    }
    return out;
}

std::string render_vtt(std::span<const TimedSegment> segments) {
    std::string out = "WEBVTT\n\n";
    for (const auto& segment : segments) {
        if (!segment.text.empty()) {
            append_cue(out, segment, '.');
        }
    }
    return out;
}

}  // namespace wim_dax::history::subtitles
