#pragma once

// The table `transcription_history` of `history.db`: its columns, the ordered schema steps
// counted in `PRAGMA user_version`, and the column list that loads whole entries.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace wim_dax::history {

struct ColumnDefinition {
    std::string_view name;
    std::string_view declaration;
};

// The number of schema steps; a complete database has this `user_version`.
inline constexpr int kHistorySchemaVersion = 45;

// The first step makes the table with six columns; every later step adds one.
inline constexpr std::size_t kHistoryTableColumns = 6;
inline constexpr std::size_t kHistoryColumnCount = kHistoryTableColumns + kHistorySchemaVersion - 1;

// Every column in the order a new database has them.
extern const std::array<ColumnDefinition, kHistoryColumnCount> kHistoryColumns;

// The SQL of step `step` (1 to 45): the table with its first six columns, then one column each.
std::string history_schema_step(int step);

// The column that step `step` (2 to 45) adds.
const ColumnDefinition& history_schema_step_column(int step);

// The columns of an entry in record order, joined by ", ".
inline constexpr std::string_view HISTORY_ENTRY_COLUMNS =
    "id, file_name, timestamp, saved, title, transcription_text, post_processed_text, "
    "post_process_prompt, dictionary_hits, pasted_text, field_snapshot_text, "
    "field_snapshot_at, field_snapshot_status, field_snapshot_error, "
    "source_language_detected, translation_target_language, translated_text, "
    "translation_route, translation_provider_id, translation_model_id, translation_origin, "
    "translation_destination, tts_requested, tts_engine, tts_voice_id, tts_locale, "
    "tts_trigger, tts_status, screen_context_metadata, duration_ms, display_title, "
    "display_title_source, summary, speaker_status, speaker_error, speaker_model_id, "
    "speaker_analyzed_at, speaker_count, speaker_labels_visible, speaker_segments_json, "
    "speaker_transcript_text, speaker_display_names_json, markdown_export_status, "
    "markdown_export_path, markdown_export_error, markdown_exported_at, delivery_note, "
    "transcription_status, post_process_error";

// How many columns HISTORY_ENTRY_COLUMNS names.
inline constexpr std::size_t kHistoryEntryColumnCount = [] {
    std::size_t count = 1;
    for (std::size_t at = HISTORY_ENTRY_COLUMNS.find(", "); at != std::string_view::npos;
         at = HISTORY_ENTRY_COLUMNS.find(", ", at + 2))
        ++count;
    return count;
}();

}  // namespace wim_dax::history
