#pragma once

// Spoken editing cues: "scratch that" takes back the last edit unit of a transcript, or
// replaces it by the words that follow the cue, before anything is pasted.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wim_dax::text_rules {

// One timed segment of a transcript; only the text is read here.
struct TimedSegment {
    std::string text;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
};

struct SpokenEditUnchanged {
    std::string text;
};

struct SpokenEditEdited {
    std::size_t cue_count = 0;
    std::string text;
    // The removed pieces in order, joined with "; ".
    std::string removed_text;
};

// A cue was present but no safe edit could be made: nothing is pasted.
struct SpokenEditRefused {
    std::size_t cue_count = 0;
    std::string message;
    std::string text;
};

using SpokenEditOutcome = std::variant<SpokenEditUnchanged, SpokenEditEdited, SpokenEditRefused>;

// What the history keeps of an edited or refused transcript.
struct SpokenRetractionHistoryMetadata {
    std::string outcome;  // "edited" or "aborted"
    std::uint64_t cue_count = 0;
    std::uint64_t removed_character_count = 0;
    bool operator==(const SpokenRetractionHistoryMetadata&) const = default;
};

SpokenEditOutcome apply_spoken_edits(std::string_view text,
                                     const std::vector<TimedSegment>& segments);

// True when the cue spanning [cue_start, cue_end) of `text` is quoted or talked about rather
// than spoken as a command.
bool is_literal_cue_use(std::string_view text, std::size_t cue_start, std::size_t cue_end);

// Where the segment before the one holding the cue starts, when the cue opens its segment.
std::optional<std::size_t> segment_edit_boundary(std::string_view text, std::size_t cue_start,
                                                 const std::vector<TimedSegment>& segments);

bool any_effective_cue(std::string_view text);

SpokenEditRefused spoken_cancellation_refusal(std::string_view text, std::size_t cue_count,
                                              std::string_view reason);

// None for an unchanged transcript.
std::optional<SpokenRetractionHistoryMetadata> spoken_retraction_metadata(
    const SpokenEditOutcome& outcome);

}  // namespace wim_dax::text_rules
