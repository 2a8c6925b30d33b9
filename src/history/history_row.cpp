#include "history/history_row.h"

#include <span>

#include "history/history_schema.h"
#include "platform/json/json_text.h"
#include "platform/log/log.h"

namespace wim_dax::history {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::managers::history";

using sqlite::StorageClass;

class Fetch {
public:
    Fetch(const sqlite::Statement& statement, std::span<const std::optional<int>> columns)
        : statement_(statement), columns_(columns) {}

    std::optional<std::string> text(std::size_t field) const {
        const auto column = columns_[field];
        if (!column || statement_.column_type(*column) != StorageClass::Text) {
            return std::nullopt;
        }
        return statement_.column_text(*column);
    }
    std::optional<std::int64_t> integer(std::size_t field) const {
        const auto column = columns_[field];
        if (!column || statement_.column_type(*column) != StorageClass::Integer) {
            return std::nullopt;
        }
        return statement_.column_int64(*column);
    }
    std::optional<bool> boolean(std::size_t field) const {
        const auto value = integer(field);
        if (!value) {
            return std::nullopt;
        }
        return *value != 0;
    }

private:
    const sqlite::Statement& statement_;
    std::span<const std::optional<int>> columns_;
};

// Field numbers: the position of each column in HISTORY_ENTRY_COLUMNS.
enum Field : std::size_t {
    kId,
    kFileName,
    kTimestamp,
    kSaved,
    kTitle,
    kTranscriptionText,
    kPostProcessedText,
    kPostProcessPrompt,
    kDictionaryHits,
    kPastedText,
    kFieldSnapshotText,
    kFieldSnapshotAt,
    kFieldSnapshotStatus,
    kFieldSnapshotError,
    kSourceLanguageDetected,
    kTranslationTargetLanguage,
    kTranslatedText,
    kTranslationRoute,
    kTranslationProviderId,
    kTranslationModelId,
    kTranslationOrigin,
    kTranslationDestination,
    kTtsRequested,
    kTtsEngine,
    kTtsVoiceId,
    kTtsLocale,
    kTtsTrigger,
    kTtsStatus,
    kScreenContextMetadata,
    kDurationMs,
    kDisplayTitle,
    kDisplayTitleSource,
    kSummary,
    kSpeakerStatus,
    kSpeakerError,
    kSpeakerModelId,
    kSpeakerAnalyzedAt,
    kSpeakerCount,
    kSpeakerLabelsVisible,
    kSpeakerSegmentsJson,
    kSpeakerTranscriptText,
    kSpeakerDisplayNamesJson,
    kMarkdownExportStatus,
    kMarkdownExportPath,
    kMarkdownExportError,
    kMarkdownExportedAt,
    kDeliveryNote,
    kTranscriptionStatus,
    kPostProcessError,
};

std::vector<std::string> read_dictionary_hits(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return {};
    }
    auto parsed = json::parse_json_text(*text);
    std::string error;
    if (parsed && parsed->is_array()) {
        std::vector<std::string> hits;
        for (const auto& hit : *parsed) {
            if (!hit.is_string()) {
                error = "invalid type: expected a string";
                break;
            }
            hits.push_back(hit.get<std::string>());
        }
        if (error.empty()) {
            return hits;
        }
    } else {
        error = parsed ? "invalid type: expected a sequence" : parsed.error();
    }
    log::error(kLogTarget, "Failed to parse dictionary_hits JSON '{}': {}", *text, error);
    return {};
}

FieldSnapshotStatus read_field_snapshot_status(const Fetch& fetch, const HistoryEntry& entry) {
    const auto word = fetch.text(kFieldSnapshotStatus);
    for (auto status : {FieldSnapshotStatus::NotRequested, FieldSnapshotStatus::Pending,
                        FieldSnapshotStatus::Captured, FieldSnapshotStatus::Skipped,
                        FieldSnapshotStatus::Failed}) {
        if (word && *word == to_word(status)) {
            return status;
        }
    }
    if (entry.field_snapshot_error) {
        return FieldSnapshotStatus::Failed;
    }
    if (entry.field_snapshot_at || entry.field_snapshot_text) {
        return FieldSnapshotStatus::Captured;
    }
    return FieldSnapshotStatus::NotRequested;
}

template <typename E>
E read_word(const std::optional<std::string>& word, std::initializer_list<E> accepted, E fallback) {
    for (E value : accepted) {
        if (word && *word == to_word(value)) {
            return value;
        }
    }
    return fallback;
}

SpeakerAnalysisStatus read_speaker_status(const std::optional<std::string>& word) {
    if (word && *word == "stale") {
        return SpeakerAnalysisStatus::Complete;
    }
    return read_word(word,
                     {SpeakerAnalysisStatus::Running, SpeakerAnalysisStatus::Complete,
                      SpeakerAnalysisStatus::Failed},
                     SpeakerAnalysisStatus::NotAnalyzed);
}

}  // namespace

HistoryRowReader::HistoryRowReader(const sqlite::Statement& statement) {
    std::string_view names = HISTORY_ENTRY_COLUMNS;
    for (auto& column : columns_) {
        const auto comma = names.find(", ");
        column = statement.column_index(names.substr(0, comma));
        names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 2);
    }
}

HistoryEntry HistoryRowReader::read(const sqlite::Statement& statement) const {
    const Fetch fetch(statement, columns_);
    HistoryEntry e;
    e.id = fetch.integer(kId).value_or(0);
    e.file_name = fetch.text(kFileName).value_or("");
    e.timestamp = fetch.integer(kTimestamp).value_or(0);
    e.saved = fetch.boolean(kSaved).value_or(false);
    e.title = fetch.text(kTitle).value_or("");
    e.transcription_text = fetch.text(kTranscriptionText).value_or("");
    e.post_processed_text = fetch.text(kPostProcessedText);
    e.post_process_prompt = fetch.text(kPostProcessPrompt);
    e.dictionary_hits = read_dictionary_hits(fetch.text(kDictionaryHits));
    e.pasted_text = fetch.text(kPastedText);
    e.field_snapshot_text = fetch.text(kFieldSnapshotText);
    e.field_snapshot_at = fetch.integer(kFieldSnapshotAt);
    e.field_snapshot_error = fetch.text(kFieldSnapshotError);
    e.field_snapshot_status = read_field_snapshot_status(fetch, e);
    e.source_language_detected = fetch.text(kSourceLanguageDetected);
    e.translation_target_language = fetch.text(kTranslationTargetLanguage);
    e.translated_text = fetch.text(kTranslatedText);
    e.translation_route = fetch.text(kTranslationRoute);
    e.translation_provider_id = fetch.text(kTranslationProviderId);
    e.translation_model_id = fetch.text(kTranslationModelId);
    e.translation_origin = fetch.text(kTranslationOrigin);
    e.translation_destination = fetch.text(kTranslationDestination);
    e.tts_requested = fetch.boolean(kTtsRequested);
    e.tts_engine = fetch.text(kTtsEngine);
    e.tts_voice_id = fetch.text(kTtsVoiceId);
    e.tts_locale = fetch.text(kTtsLocale);
    e.tts_trigger = fetch.text(kTtsTrigger);
    e.tts_status = fetch.text(kTtsStatus);
    if (const auto metadata = fetch.text(kScreenContextMetadata)) {
        if (auto parsed = parse_screen_context_metadata(*metadata)) {
            e.screen_context_metadata = std::move(*parsed);
        }
    }
    e.duration_ms = fetch.integer(kDurationMs);
    e.display_title = fetch.text(kDisplayTitle).value_or("");
    e.display_title_source = read_word(
        fetch.text(kDisplayTitleSource),
        {DisplayTitleSource::Heuristic, DisplayTitleSource::Llm, DisplayTitleSource::User},
        DisplayTitleSource::Timestamp);
    e.summary = fetch.text(kSummary);
    e.speaker_status = read_speaker_status(fetch.text(kSpeakerStatus));
    e.speaker_error = fetch.text(kSpeakerError);
    e.speaker_model_id = fetch.text(kSpeakerModelId);
    e.speaker_analyzed_at = fetch.integer(kSpeakerAnalyzedAt);
    e.speaker_count = fetch.integer(kSpeakerCount);
    e.speaker_labels_visible = fetch.boolean(kSpeakerLabelsVisible).value_or(true);
    e.speaker_segments_json = fetch.text(kSpeakerSegmentsJson);
    e.speaker_transcript_text = fetch.text(kSpeakerTranscriptText);
    e.speaker_display_names_json = fetch.text(kSpeakerDisplayNamesJson);
    e.markdown_export_status =
        read_word(fetch.text(kMarkdownExportStatus),
                  {MarkdownExportStatus::Pending, MarkdownExportStatus::Complete,
                   MarkdownExportStatus::Skipped, MarkdownExportStatus::Failed},
                  MarkdownExportStatus::NotRequested);
    e.markdown_export_path = fetch.text(kMarkdownExportPath);
    e.markdown_export_error = fetch.text(kMarkdownExportError);
    e.markdown_exported_at = fetch.integer(kMarkdownExportedAt);
    e.delivery_note = fetch.text(kDeliveryNote);
    e.transcription_status =
        read_word(fetch.text(kTranscriptionStatus), {TranscriptionStatus::Unfinished},
                  TranscriptionStatus::Complete);
    e.post_process_error = fetch.text(kPostProcessError);
    return e;
}

HistoryEntry map_history_row(const sqlite::Statement& statement) {
    return HistoryRowReader(statement).read(statement);
}

std::optional<std::string> dictionary_hits_column(const std::vector<std::string>& hits) {
    if (hits.empty()) {
        return std::nullopt;
    }
    return nlohmann::json(hits).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace wim_dax::history
