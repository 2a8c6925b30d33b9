/*
 * Puts speaker names on a transcript by combining timed text segments with diarization turns.
 * label_speakers is the entry to the choice between two methods: matching each segment to the turn
 * it overlaps most, or spreading the whole text over the turns when the timestamps cannot be
 * relied on. It falls back from the first to the second when matching loses speakers.
 * speaker_lines then renders labelled segments as plain text.
 */
#include "file_transcription/speaker_alignment.h"

#include <algorithm>
#include <optional>
#include <set>

#include "file_transcription/transcript_rules.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "speech_analysis/speech_analysis_run.h"

namespace wim_dax::file_transcription {
namespace {

using history::SpeakerLabeledSegment;
using history::TimedSegment;

constexpr std::string_view kLogTarget = "file_transcription";

// 1000-3000 against 2500-4000 gives 500. Ranges that only touch give 0, and the comparison comes
// before the subtraction because the unsigned difference would wrap.
std::uint64_t overlap(const TimedSegment& s, const SpeakerLabeledSegment& t) {
    const auto end = std::min(s.end_ms, t.end_ms);
    const auto start = std::max(s.start_ms, t.start_ms);
    return end > start ? end - start : 0;
}

// Whether `later`, overlapping as much as `best`, takes its place.
bool wins_tie(const SpeakerLabeledSegment& best, const SpeakerLabeledSegment& later) {
    // A best without a confidence always gives way. Otherwise the later turn needs one at least as
    // high: 0.8 replaces 0.8, but neither 0.7 nor a missing value does.
    if (!best.confidence) {
        return true;
    }
    return later.confidence && !(*best.confidence > *later.confidence);
}

std::size_t raw_speaker_count(std::span<const SpeakerLabeledSegment> turns) {
    std::set<std::string_view> ids;
    for (const auto& turn : turns) {
        // Ids differing only in surrounding blanks count as one speaker, and blank ids as none.
        if (const auto id = text::trim_ascii(turn.speaker_id); !id.empty()) {
            ids.insert(id);
        }
    }
    return ids.size();
}

}  // namespace

std::vector<SpeakerLabeledSegment> distribute_transcript_over_turns(
    std::span<const SpeakerLabeledSegment> turns, std::string_view text) {
    std::vector<speech_analysis::SpeakerTurn> analysed;
    analysed.reserve(turns.size());
    for (const auto& turn : turns) {
        analysed.push_back({.speaker_id = turn.speaker_id,
                            .start_ms = turn.start_ms,
                            .end_ms = turn.end_ms,
                            .confidence = turn.confidence});
    }
    return speech_analysis::speaker_segments_from_turns(analysed, text);
}

// Yields one labelled segment per input segment, in the same order and with its own times and
// text; the turns supply just the speaker and the confidence.
std::vector<SpeakerLabeledSegment> align_segments_to_turns(
    std::span<const TimedSegment> segments, std::span<const SpeakerLabeledSegment> turns) {
    std::vector<SpeakerLabeledSegment> labelled;
    for (const auto& s : segments) {
        const SpeakerLabeledSegment* best = nullptr;
        std::uint64_t best_overlap = 0;
        for (const auto& t : turns) {
            const auto o = overlap(s, t);
            // Without this skip, a turn that does not touch the segment would become its first
            // best.
            if (o == 0) {
                continue;
            }
            if (!best || o > best_overlap || (o == best_overlap && wins_tie(*best, t))) {
                best = &t;
                best_overlap = o;
            }
        }
        labelled.push_back({.speaker_id = best ? best->speaker_id : "unknown",
                            .start_ms = s.start_ms,
                            .end_ms = s.end_ms,
                            .text = s.text,
                            .confidence = best ? best->confidence : std::nullopt});
    }
    return labelled;
}

std::expected<std::vector<SpeakerLabeledSegment>, std::string> label_speakers(
    std::span<const TimedSegment> segments, std::span<const SpeakerLabeledSegment> turns,
    std::uint64_t duration_ms, std::string_view text) {
    const std::size_t raw = raw_speaker_count(turns);
    // Two or more segments are aligned without a timestamp check. A single one must pass
    // has_usable_timestamps first, and with no segments the text is distributed over the turns.
    const bool align = segments.size() >= 2 ||
                       (segments.size() == 1 && has_usable_timestamps(segments, duration_ms));
    if (!align) {
        return distribute_transcript_over_turns(turns, text);
    }
    auto labelled = align_segments_to_turns(segments, turns);
    std::size_t speakers = distinct_speaker_ids(labelled).size();
    // With fewer than two raw speakers there was nothing to collapse, so a single label is
    // accepted. With 3 raw speakers and every segment labelled alike, the recovery below runs.
    if (raw < 2 || speakers >= 2) {
        return labelled;
    }
    log::warn(kLogTarget,
              "Speaker alignment collapsed {} raw speakers into {}; recovering from diarization "
              "turns",
              raw, speakers);
    labelled = distribute_transcript_over_turns(turns, text);
    speakers = distinct_speaker_ids(labelled).size();
    // Fails rather than returning a transcript that credits everything to one speaker when the
    // turns named several.
    if (speakers < 2) {
        return std::unexpected(fmt::format(
            "Speaker analysis found {} speakers in the diarization output, but alignment "
            "collapsed to {}. Try Re-analyze speakers or switch Speaker Isolation model.",
            raw, speakers));
    }
    log::warn(kLogTarget,
              "Recovered speaker labels from {} raw diarization speakers after ASR timestamp "
              "collapse",
              raw);
    return labelled;
}

std::string speaker_lines(std::span<const SpeakerLabeledSegment> segments) {
    std::string text;
    for (const auto& segment : segments) {
        const auto words = text::trim_ascii(segment.text);
        if (words.empty()) {
            continue;
        }
        // The line break goes before every line but the first, so the text never ends in one, and
        // segments without words leave no gap.
        text += (text.empty() ? "" : "\n") + segment.speaker_id + ": " + std::string(words);
    }
    return text;
}

}  // namespace wim_dax::file_transcription
