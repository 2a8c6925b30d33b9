#pragma once

// Who spoke when in a history entry's recording: the analysis job with its claim on the row,
// the automatic analysis of long recordings, the model choice, and the labelled transcript.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_entry.h"
#include "history/history_manager.h"
#include "history/speech_analysis_services.h"

namespace wim_dax::history {

using SpeakerDisplayNames = std::map<std::string, std::string>;

struct SpeechAnalysisModels {
    std::string asr_model_id;
    std::string diarization_model_id;
    std::string emotion_model_id;
};

// The three settings ids, each replaced by its built-in default when the catalogue does not
// know it (the replacement is stored and announced).
SpeechAnalysisModels resolve_speech_analysis_models(const HistoryManager& manager);

// The requested model when it can give timed text now, else the settings' file-transcription
// model when that can, else "current_dictation_engine".
std::string choose_speaker_analysis_asr_model(const HistoryManager& manager,
                                              std::string_view requested);

std::expected<HistoryEntry, std::string> analyze_history_entry_speakers_job(
    const HistoryManager& manager, std::int64_t id);

// Started after every save; analyses long recordings when the settings ask for it.
void auto_analyze_history_speakers(const HistoryManager& manager, std::int64_t id,
                                   std::optional<std::int64_t> duration_ms);

std::string simplify_speaker_analysis_error(std::string_view raw);

// A JSON array, one object per segment: speaker_id, start_ms, end_ms, text, confidence.
std::string speaker_segments_to_json(std::span<const SpeakerLabeledSegment> segments);
// The stored segments: an array of objects with speaker_id, start_ms, end_ms and text, and
// optionally confidence; other members are skipped, a missing or repeated one fails the text.
std::expected<std::vector<SpeakerLabeledSegment>, std::string> parse_speaker_segments(
    std::string_view text);

// The names as stored: one JSON object, speaker id to name, in the map's order.
std::string speaker_display_names_json(const SpeakerDisplayNames& names);

struct SpeakerTranscript {
    std::string text;
    std::size_t speaker_count = 0;
};

SpeakerTranscript format_speaker_transcript(std::span<const SpeakerLabeledSegment> segments,
                                            const SpeakerDisplayNames& names);

// The label of one trimmed speaker id: the user's name, else "Speaker {n+1}" for numbered ids.
std::string speaker_label(std::string_view id, const SpeakerDisplayNames& names);

}  // namespace wim_dax::history
