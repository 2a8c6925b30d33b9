#pragma once

// One stored dictation or transcription as the rest of the program sees it, with its value
// sets and the screen-context facts that travel inside it.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::history {

enum class FieldSnapshotStatus { NotRequested, Pending, Captured, Skipped, Failed };
enum class DisplayTitleSource { Timestamp, Heuristic, Llm, User };
enum class SpeakerAnalysisStatus { NotAnalyzed, Running, Complete, Failed };
enum class MarkdownExportStatus { NotRequested, Pending, Complete, Skipped, Failed };
// Unfinished: the application ended before the dictation reached the history; its recording
// was stored at the next start, without text.
enum class TranscriptionStatus { Complete, Unfinished };
// The state of a screen-context capture at dictation time.
enum class ContextCaptureStatus {
    Ready,
    Pending,
    Stale,
    PermissionDenied,
    Disabled,
    ExcludedApp,
    PausedIdle,
    Failed
};

std::string_view to_word(FieldSnapshotStatus value);
std::string_view to_word(DisplayTitleSource value);
std::string_view to_word(SpeakerAnalysisStatus value);
std::string_view to_word(MarkdownExportStatus value);
std::string_view to_word(ContextCaptureStatus value);
std::string_view to_word(TranscriptionStatus value);

struct SpokenRetractionHistoryMetadata {
    std::string outcome;
    std::uint64_t cue_count = 0;
    std::uint64_t removed_character_count = 0;

    bool operator==(const SpokenRetractionHistoryMetadata&) const = default;
};

struct ScreenContextHistoryMetadata {
    std::optional<std::string> source;
    ContextCaptureStatus capture_status = ContextCaptureStatus::Ready;
    std::optional<std::uint64_t> cache_age_ms;
    std::optional<std::string> summary;
    std::optional<std::string> active_app_bundle_id;
    std::optional<std::string> active_app_name;
    bool sent_externally = false;
    bool changed_output = false;
    bool asr_prompt_biasing_used = false;
    std::optional<std::string> dictation_intent;
    std::optional<SpokenRetractionHistoryMetadata> spoken_retraction;

    bool operator==(const ScreenContextHistoryMetadata&) const = default;
};

// The column text of the metadata: one compact object with all 11 keys in order.
std::string screen_context_metadata_text(const ScreenContextHistoryMetadata& metadata);
// One object and nothing but white space after it; a missing required member, a member given
// twice, an unknown capture status or any other fault fails.
std::expected<ScreenContextHistoryMetadata, std::string> parse_screen_context_metadata(
    std::string_view text);

struct HistoryEntry {
    std::int64_t id = 0;
    std::string file_name;
    std::int64_t timestamp = 0;
    bool saved = false;
    std::string title;
    std::string transcription_text;
    std::optional<std::string> post_processed_text;
    std::optional<std::string> post_process_prompt;
    std::vector<std::string> dictionary_hits;
    std::optional<std::string> pasted_text;
    std::optional<std::string> field_snapshot_text;
    std::optional<std::int64_t> field_snapshot_at;
    FieldSnapshotStatus field_snapshot_status = FieldSnapshotStatus::NotRequested;
    std::optional<std::string> field_snapshot_error;
    std::optional<std::string> source_language_detected;
    std::optional<std::string> translation_target_language;
    std::optional<std::string> translated_text;
    std::optional<std::string> translation_route;
    std::optional<std::string> translation_provider_id;
    std::optional<std::string> translation_model_id;
    std::optional<std::string> translation_origin;
    std::optional<std::string> translation_destination;
    std::optional<bool> tts_requested;
    std::optional<std::string> tts_engine;
    std::optional<std::string> tts_voice_id;
    std::optional<std::string> tts_locale;
    std::optional<std::string> tts_trigger;
    std::optional<std::string> tts_status;
    std::optional<ScreenContextHistoryMetadata> screen_context_metadata;
    std::optional<std::int64_t> duration_ms;
    std::string display_title;
    DisplayTitleSource display_title_source = DisplayTitleSource::Timestamp;
    std::optional<std::string> summary;
    SpeakerAnalysisStatus speaker_status = SpeakerAnalysisStatus::NotAnalyzed;
    std::optional<std::string> speaker_error;
    std::optional<std::string> speaker_model_id;
    std::optional<std::int64_t> speaker_analyzed_at;
    std::optional<std::int64_t> speaker_count;
    bool speaker_labels_visible = true;
    std::optional<std::string> speaker_segments_json;
    std::optional<std::string> speaker_transcript_text;
    std::optional<std::string> speaker_display_names_json;
    MarkdownExportStatus markdown_export_status = MarkdownExportStatus::NotRequested;
    std::optional<std::string> markdown_export_path;
    std::optional<std::string> markdown_export_error;
    std::optional<std::int64_t> markdown_exported_at;
    // What the user was told of a text not pasted for them ("Copied; press Ctrl+V to paste").
    std::optional<std::string> delivery_note;
    TranscriptionStatus transcription_status = TranscriptionStatus::Complete;
    // Why the refinement asked for failed, in one sentence; the unrefined text was delivered.
    std::optional<std::string> post_process_error;
};

// The entry as commands answer it: all 49 keys in record order, absent values as null.
nlohmann::ordered_json history_entry_to_json(const HistoryEntry& entry);

// Appends the entry's compact JSON text, the same bytes the pages receive, to an HTTP body;
// fails when the body cannot grow.
std::expected<void, std::string> history_entry_api_json(const HistoryEntry& entry,
                                                        std::string& body);

}  // namespace wim_dax::history
