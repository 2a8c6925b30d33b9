#pragma once

// Speaker labels for a transcript: timed segments matched to the diarizer's turns, or, when
// the timing is missing or collapses the speakers, the words spread over the turns.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/speech_analysis_services.h"

namespace wim_dax::file_transcription {

// One segment per merged turn (equal neighbours merged), each with its share of the words by
// the turn's length.
std::vector<history::SpeakerLabeledSegment> distribute_transcript_over_turns(
    std::span<const history::SpeakerLabeledSegment> turns, std::string_view text);

// Each timed segment takes the speaker of the turn it overlaps most; "unknown" when none.
std::vector<history::SpeakerLabeledSegment> align_segments_to_turns(
    std::span<const history::TimedSegment> segments,
    std::span<const history::SpeakerLabeledSegment> turns);

// The speaker segments of a transcription with turns; fails when the alignment collapsed the
// speakers and spreading the words could not bring them back.
std::expected<std::vector<history::SpeakerLabeledSegment>, std::string> label_speakers(
    std::span<const history::TimedSegment> segments,
    std::span<const history::SpeakerLabeledSegment> turns, std::uint64_t duration_ms,
    std::string_view text);

// One "id: words" line per segment with words.
std::string speaker_lines(std::span<const history::SpeakerLabeledSegment> segments);

}  // namespace wim_dax::file_transcription
