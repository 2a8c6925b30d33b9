/*
 * Turns one ordered column list into the SQL that builds or upgrades the history table. Step 1
 * creates the table from the leading columns, and later steps append the rest one at a time, so
 * running the steps in order gives the same column order as the list. A step number is therefore
 * tied to a list position, and both functions here read the same array to keep the two in
 * agreement.
 */
#include "history/history_schema.h"

#include <fmt/core.h>

namespace wim_dax::history {

// Position is meaningful: the first six rows form the created table, and row index 6,
// post_processed_text, belongs to step 2. Inserting or moving a row would change which column an
// existing step adds, so new columns go at the end, together with a higher kHistorySchemaVersion.
// A NOT NULL column after the sixth needs a non-null default, because SQLite refuses to add one
// without it.
const std::array<ColumnDefinition, kHistoryColumnCount> kHistoryColumns = {{
    {"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
    {"file_name", "TEXT NOT NULL"},
    {"timestamp", "INTEGER NOT NULL"},
    {"saved", "BOOLEAN NOT NULL DEFAULT 0"},
    {"title", "TEXT NOT NULL"},
    {"transcription_text", "TEXT NOT NULL"},
    {"post_processed_text", "TEXT"},
    {"post_process_prompt", "TEXT"},
    {"dictionary_hits", "TEXT"},
    {"pasted_text", "TEXT"},
    {"field_snapshot_text", "TEXT"},
    {"field_snapshot_at", "INTEGER"},
    {"field_snapshot_status", "TEXT NOT NULL DEFAULT 'not_requested'"},
    {"field_snapshot_error", "TEXT"},
    {"source_language_detected", "TEXT"},
    {"translation_target_language", "TEXT"},
    {"translated_text", "TEXT"},
    {"translation_route", "TEXT"},
    {"translation_provider_id", "TEXT"},
    {"translation_model_id", "TEXT"},
    {"translation_origin", "TEXT"},
    {"translation_destination", "TEXT"},
    {"tts_requested", "BOOLEAN"},
    {"tts_engine", "TEXT"},
    {"tts_voice_id", "TEXT"},
    {"tts_locale", "TEXT"},
    {"tts_trigger", "TEXT"},
    {"tts_status", "TEXT"},
    {"screen_context_metadata", "TEXT"},
    {"duration_ms", "INTEGER"},
    {"display_title", "TEXT NOT NULL DEFAULT ''"},
    {"display_title_source", "TEXT NOT NULL DEFAULT 'timestamp'"},
    {"summary", "TEXT"},
    {"speaker_status", "TEXT NOT NULL DEFAULT 'not_analyzed'"},
    {"speaker_error", "TEXT"},
    {"speaker_model_id", "TEXT"},
    {"speaker_analyzed_at", "INTEGER"},
    {"speaker_count", "INTEGER"},
    {"speaker_labels_visible", "BOOLEAN NOT NULL DEFAULT 1"},
    {"speaker_segments_json", "TEXT"},
    {"speaker_transcript_text", "TEXT"},
    {"speaker_display_names_json", "TEXT"},
    {"markdown_export_status", "TEXT NOT NULL DEFAULT 'not_requested'"},
    {"markdown_export_path", "TEXT"},
    {"markdown_export_error", "TEXT"},
    {"markdown_exported_at", "INTEGER"},
    {"markdown_export_settings_json", "TEXT"},
    {"delivery_note", "TEXT"},
    {"transcription_status", "TEXT NOT NULL DEFAULT 'complete'"},
    {"post_process_error", "TEXT"},
}};

std::string history_schema_step(int step) {
    if (step == 1) {
        std::string columns;
        // The separator goes before each column except the first, which leaves no trailing comma;
        // SQLite would reject one before the closing bracket.
        for (std::size_t i = 0; i < kHistoryTableColumns; ++i) {
            columns += fmt::format("{}    {} {}", i == 0 ? "" : ",\n", kHistoryColumns[i].name,
                                   kHistoryColumns[i].declaration);
        }
        return fmt::format("CREATE TABLE IF NOT EXISTS transcription_history (\n{}\n);", columns);
    }
    const auto& column = history_schema_step_column(step);
    return fmt::format("ALTER TABLE transcription_history ADD COLUMN {} {};", column.name,
                       column.declaration);
}

// Step 2 maps to index 6 + 2 - 2 = 6 and step 45 to index 49, the last of the 50 columns. Callers
// must keep the step within that range, since the array index is used as given.
const ColumnDefinition& history_schema_step_column(int step) {
    return kHistoryColumns[kHistoryTableColumns + static_cast<std::size_t>(step) - 2];
}

}  // namespace wim_dax::history
