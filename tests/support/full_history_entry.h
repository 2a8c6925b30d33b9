#pragma once

// A history entry with every text set, as on a busy history page, and the screen-context
// metadata it carries.

#include <cstdint>
#include <string>

#include "history/history_entry.h"

namespace wim_dax::test_support {

inline history::ScreenContextHistoryMetadata metadata_with_retraction() {
    return {.source = "ocr",
            .capture_status = history::ContextCaptureStatus::Stale,
            .cache_age_ms = 250,
            .summary = "Editor with a draft",
            .active_app_bundle_id = "org.example.Pad",
            .active_app_name = "Pad",
            .sent_externally = true,
            .asr_prompt_biasing_used = true,
            .dictation_intent = "reply",
            .spoken_retraction = history::SpokenRetractionHistoryMetadata{
                .outcome = "removed", .cue_count = 2, .removed_character_count = 14}};
}

// Every text of an entry set, as on a busy history page.
inline history::HistoryEntry full_history_entry(std::int64_t id) {
    const std::string n = std::to_string(id);
    return history::HistoryEntry{
        .id = id,
        .file_name = "wim-dax-" + n + ".wav",
        .timestamp = 1700000000 + id,
        .saved = true,
        .title = "Title " + n,
        .transcription_text = "Dictated text number " + n + " with a few words",
        .post_processed_text = "Refined text " + n,
        .post_process_prompt = "Clean up",
        .dictionary_hits = {"Ana", "Bo"},
        .pasted_text = "Pasted " + n,
        .field_snapshot_text = "Field " + n,
        .field_snapshot_at = 1700000001,
        .field_snapshot_status = history::FieldSnapshotStatus::Captured,
        .field_snapshot_error = "none",
        .source_language_detected = "en",
        .translation_target_language = "de",
        .translated_text = "Übersetzt " + n,
        .translation_route = "llm",
        .translation_provider_id = "ollama",
        .translation_model_id = "small",
        .translation_origin = "en",
        .translation_destination = "de",
        .tts_requested = true,
        .tts_engine = "system",
        .tts_voice_id = "en-us",
        .tts_locale = "en-US",
        .tts_trigger = "auto",
        .tts_status = "done",
        .screen_context_metadata = metadata_with_retraction(),
        .duration_ms = 4200,
        .display_title = "Display " + n,
        .display_title_source = history::DisplayTitleSource::Llm,
        .summary = "Summary " + n,
        .speaker_status = history::SpeakerAnalysisStatus::Complete,
        .speaker_error = "none",
        .speaker_model_id = "diarize",
        .speaker_analyzed_at = 1700000002,
        .speaker_count = 2,
        .speaker_segments_json = "[]",
        .speaker_transcript_text = "A: hi",
        .speaker_display_names_json = "{}",
        .markdown_export_status = history::MarkdownExportStatus::Complete,
        .markdown_export_path = "/tmp/notes/" + n + ".md",
        .markdown_export_error = "none",
        .markdown_exported_at = 1700000003,
        .delivery_note = "Copied; press Ctrl+V to paste",
        .transcription_status = history::TranscriptionStatus::Unfinished,
        .post_process_error = "Wim Dax Local did not finish loading the model."};
}

}  // namespace wim_dax::test_support
