#pragma once

// The small rules of a file transcription: whether segments carry real timing, the one segment
// that stands for a whole file, and the speakers a labelled transcript names.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/speech_analysis_services.h"

namespace wim_dax::file_transcription {

// round(samples / 16 kHz in ms), halves away from zero.
std::uint64_t duration_ms_of(std::size_t sample_count);

// False for a lone segment that starts in the first 2 % and covers 90 % or more: that is the
// whole file, not a timing.
bool has_usable_timestamps(std::span<const history::TimedSegment> segments,
                           std::uint64_t duration_ms);

// One segment over the whole file with the trimmed text; none when speakers are wanted or the
// text is blank.
std::vector<history::TimedSegment> whole_file_fallback_segments(std::size_t sample_count,
                                                                std::string_view text,
                                                                bool suppress);

// Trimmed, without empty ones and "unknown", each once, in byte order.
std::vector<std::string> distinct_speaker_ids(
    std::span<const history::SpeakerLabeledSegment> segments);

}  // namespace wim_dax::file_transcription
