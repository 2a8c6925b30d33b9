#include "history/history_type_tables.h"

#include "bindings/table_store.h"
#include "history/subtitles_record_fields.h"

namespace wim_dax::history {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeKind;
using bindings::TypeTable;
using bindings::VariantRow;

constexpr FieldRow kHistoryEntryFields[] = {
    {"id", "int64"},
    {"file_name", "string"},
    {"timestamp", "int64"},
    {"saved", "bool"},
    {"title", "string"},
    {"transcription_text", "string"},
    {"post_processed_text", "string?"},
    {"post_process_prompt", "string?"},
    {"dictionary_hits", "list<string>"},
    {"pasted_text", "string?"},
    {"field_snapshot_text", "string?"},
    {"field_snapshot_at", "int64?"},
    {"field_snapshot_status", "FieldSnapshotStatus"},
    {"field_snapshot_error", "string?"},
    {"source_language_detected", "string?"},
    {"translation_target_language", "string?"},
    {"translated_text", "string?"},
    {"translation_route", "string?"},
    {"translation_provider_id", "string?"},
    {"translation_model_id", "string?"},
    {"translation_origin", "string?"},
    {"translation_destination", "string?"},
    {"tts_requested", "bool?"},
    {"tts_engine", "string?"},
    {"tts_voice_id", "string?"},
    {"tts_locale", "string?"},
    {"tts_trigger", "string?"},
    {"tts_status", "string?"},
    {"screen_context_metadata", "ScreenContextHistoryMetadata?"},
    {"duration_ms", "int64?"},
    {"display_title", "string"},
    {"display_title_source", "DisplayTitleSource"},
    {"summary", "string?"},
    {"speaker_status", "SpeakerAnalysisStatus"},
    {"speaker_error", "string?"},
    {"speaker_model_id", "string?"},
    {"speaker_analyzed_at", "int64?"},
    {"speaker_count", "int64?"},
    {"speaker_labels_visible", "bool"},
    {"speaker_segments_json", "string?"},
    {"speaker_transcript_text", "string?"},
    {"speaker_display_names_json", "string?"},
    {"markdown_export_status", "MarkdownExportStatus"},
    {"markdown_export_path", "string?"},
    {"markdown_export_error", "string?"},
    {"markdown_exported_at", "int64?"},
};

constexpr VariantRow kFieldSnapshotStatusVariants[] = {
    {"NotRequested"}, {"Pending"}, {"Captured"}, {"Skipped"}, {"Failed"},
};

constexpr FieldRow kScreenContextHistoryMetadataFields[] = {
    {"source", "string?"},
    {"capture_status", "ContextCaptureStatus"},
    {"cache_age_ms", "uint64?"},
    {"summary", "string?"},
    {"active_app_bundle_id", "string?"},
    {"active_app_name", "string?"},
    {"sent_externally", "bool"},
    {"changed_output", "bool"},
    {"asr_prompt_biasing_used", "bool", true},
    {"dictation_intent", "string?", true},
    {"spoken_retraction", "SpokenRetractionHistoryMetadata?", true},
};

constexpr FieldRow kSpokenRetractionHistoryMetadataFields[] = {
    {"outcome", "string"},
    {"cue_count", "size"},
    {"removed_character_count", "size"},
};

constexpr VariantRow kDisplayTitleSourceVariants[] = {
    {"Timestamp"},
    {"Heuristic"},
    {"Llm"},
    {"User"},
};

constexpr VariantRow kSpeakerAnalysisStatusVariants[] = {
    {"NotAnalyzed"},
    {"Running"},
    {"Complete"},
    {"Failed"},
};

constexpr VariantRow kMarkdownExportStatusVariants[] = {
    {"NotRequested"}, {"Pending"}, {"Complete"}, {"Skipped"}, {"Failed"},
};

constexpr FieldRow kHistoryEntriesPageFields[] = {
    {"entries", "list<HistoryEntry>"},
    {"total", "size"},
    {"has_more", "bool"},
};

constexpr FieldRow kDictationStatsFields[] = {
    {.name = "total_words", .shape = "uint64", .docs = "Total words transcribed (lifetime)."},
    {.name = "today_words", .shape = "uint64", .docs = "Words transcribed today (local time)."},
    {.name = "streak_days",
     .shape = "uint32",
     .docs = "Current daily streak (consecutive days with at least one transcription)."},
    {.name = "unique_app_count",
     .shape = "uint64",
     .docs = "Number of unique apps where dictation history has app context."},
    {.name = "total_sessions",
     .shape = "uint64",
     .docs = "Total number of transcriptions (lifetime)."},
    {.name = "top_app_name",
     .shape = "string?",
     .docs = "Display name of the most-used app (by session count), if any."},
    {.name = "top_app_bundle_id",
     .shape = "string?",
     .docs = "Bundle ID of the most-used app, for icon resolution."},
};

constexpr TypeTable kTables[] = {
    TypeTable{
        .name = "HistoryEntry", .module_path = "managers::history", .fields = kHistoryEntryFields},
    TypeTable{.name = "FieldSnapshotStatus",
              .module_path = "managers::history",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kFieldSnapshotStatusVariants},
    TypeTable{.name = "ScreenContextHistoryMetadata",
              .module_path = "managers::history",
              .fields = kScreenContextHistoryMetadataFields},
    TypeTable{.name = "SpokenRetractionHistoryMetadata",
              .module_path = "managers::history",
              .fields = kSpokenRetractionHistoryMetadataFields},
    TypeTable{.name = "DisplayTitleSource",
              .module_path = "managers::history",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kDisplayTitleSourceVariants},
    TypeTable{.name = "SpeakerAnalysisStatus",
              .module_path = "managers::history",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kSpeakerAnalysisStatusVariants},
    TypeTable{.name = "MarkdownExportStatus",
              .module_path = "managers::history",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kMarkdownExportStatusVariants},
    TypeTable{.name = "HistoryEntriesPage",
              .module_path = "managers::history",
              .fields = kHistoryEntriesPageFields},
    TypeTable{.name = "DictationStats",
              .module_path = "commands::stats",
              .docs = "Aggregated dictation statistics computed from history entries.",
              .fields = kDictationStatsFields},
};

}  // namespace

std::span<const bindings::TypeTable> history_type_tables() {
    static const bindings::TableStore tables = [] {
        bindings::TableStore store;
        store.add_records<TimedSegment>();
        store.add(kTables);
        return store;
    }();
    return tables.tables();
}

}  // namespace wim_dax::history
