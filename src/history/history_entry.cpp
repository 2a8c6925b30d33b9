#include "history/history_entry.h"

#include <array>
#include <exception>
#include <span>

#include <fmt/core.h>

#include "history/json_fields.h"
#include "platform/json/json_text.h"

namespace wim_dax::history {
namespace {

constexpr std::array<std::string_view, 5> kFieldSnapshotWords = {"not_requested", "pending",
                                                                 "captured", "skipped", "failed"};
constexpr std::array<std::string_view, 4> kDisplayTitleSourceWords = {"timestamp", "heuristic",
                                                                      "llm", "user"};
constexpr std::array<std::string_view, 4> kSpeakerStatusWords = {"not_analyzed", "running",
                                                                 "complete", "failed"};
constexpr std::array<std::string_view, 5> kMarkdownStatusWords = {"not_requested", "pending",
                                                                  "complete", "skipped", "failed"};
constexpr std::array<std::string_view, 8> kCaptureStatusWords = {
    "ready",    "pending",      "stale",       "permission_denied",
    "disabled", "excluded_app", "paused_idle", "failed"};

template <typename T>
nlohmann::ordered_json optional_json(const std::optional<T>& value) {
    if (!value) {
        return nullptr;
    }
    return *value;
}

nlohmann::ordered_json metadata_json(const ScreenContextHistoryMetadata& metadata) {
    nlohmann::ordered_json out;
    out["source"] = optional_json(metadata.source);
    out["capture_status"] = to_word(metadata.capture_status);
    out["cache_age_ms"] = optional_json(metadata.cache_age_ms);
    out["summary"] = optional_json(metadata.summary);
    out["active_app_bundle_id"] = optional_json(metadata.active_app_bundle_id);
    out["active_app_name"] = optional_json(metadata.active_app_name);
    out["sent_externally"] = metadata.sent_externally;
    out["changed_output"] = metadata.changed_output;
    out["asr_prompt_biasing_used"] = metadata.asr_prompt_biasing_used;
    out["dictation_intent"] = optional_json(metadata.dictation_intent);
    if (metadata.spoken_retraction) {
        const auto& retraction = *metadata.spoken_retraction;
        out["spoken_retraction"] =
            nlohmann::ordered_json{{"outcome", retraction.outcome},
                                   {"cue_count", retraction.cue_count},
                                   {"removed_character_count", retraction.removed_character_count}};
    } else {
        out["spoken_retraction"] = nullptr;
    }
    return out;
}

json::ReadResult<ContextCaptureStatus> read_capture_status(json::JsonSource& source) {
    auto index = source.read_unit_variant(kCaptureStatusWords);
    if (!index) {
        return std::unexpected(index.error());
    }
    return static_cast<ContextCaptureStatus>(*index);
}

json::ReadResult<SpokenRetractionHistoryMetadata> read_retraction(json::JsonSource& source) {
    SpokenRetractionHistoryMetadata out;
    const std::array fields = {
        JsonField{"outcome", true, into(out.outcome, read_json_string)},
        JsonField{"cue_count", true, into(out.cue_count, read_json_u64)},
        JsonField{"removed_character_count", true,
                  into(out.removed_character_count, read_json_u64)},
    };
    if (auto read = read_json_object(source, fields); !read) {
        return std::unexpected(read.error());
    }
    return out;
}

json::ReadResult<std::optional<SpokenRetractionHistoryMetadata>> read_optional_retraction(
    json::JsonSource& source) {
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind == json::JsonSource::Kind::Null) {
        if (auto taken = source.take_null(); !taken) {
            return std::unexpected(taken.error());
        }
        return std::nullopt;
    }
    auto value = read_retraction(source);
    if (!value) {
        return std::unexpected(value.error());
    }
    return std::move(*value);
}

}  // namespace

std::string_view to_word(FieldSnapshotStatus value) {
    return kFieldSnapshotWords[static_cast<std::size_t>(value)];
}
std::string_view to_word(DisplayTitleSource value) {
    return kDisplayTitleSourceWords[static_cast<std::size_t>(value)];
}
std::string_view to_word(SpeakerAnalysisStatus value) {
    return kSpeakerStatusWords[static_cast<std::size_t>(value)];
}
std::string_view to_word(MarkdownExportStatus value) {
    return kMarkdownStatusWords[static_cast<std::size_t>(value)];
}
std::string_view to_word(ContextCaptureStatus value) {
    return kCaptureStatusWords[static_cast<std::size_t>(value)];
}

std::string screen_context_metadata_text(const ScreenContextHistoryMetadata& metadata) {
    return metadata_json(metadata).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<ScreenContextHistoryMetadata, std::string> parse_screen_context_metadata(
    std::string_view text) {
    ScreenContextHistoryMetadata out;
    const std::array fields = {
        JsonField{"source", false, into(out.source, read_json_optional_string)},
        JsonField{"capture_status", true, into(out.capture_status, read_capture_status)},
        JsonField{"cache_age_ms", false, into(out.cache_age_ms, read_json_optional_u64)},
        JsonField{"summary", false, into(out.summary, read_json_optional_string)},
        JsonField{"active_app_bundle_id", false,
                  into(out.active_app_bundle_id, read_json_optional_string)},
        JsonField{"active_app_name", false, into(out.active_app_name, read_json_optional_string)},
        JsonField{"sent_externally", true, into(out.sent_externally, read_json_bool)},
        JsonField{"changed_output", true, into(out.changed_output, read_json_bool)},
        JsonField{"asr_prompt_biasing_used", false,
                  into(out.asr_prompt_biasing_used, read_json_bool)},
        JsonField{"dictation_intent", false, into(out.dictation_intent, read_json_optional_string)},
        JsonField{"spoken_retraction", false,
                  into(out.spoken_retraction, read_optional_retraction)},
    };
    auto read = read_json_text(
        text, [&](json::JsonSource& source) { return read_json_object(source, fields); });
    if (!read) {
        return std::unexpected(read.error());
    }
    return out;
}

nlohmann::ordered_json history_entry_to_json(const HistoryEntry& e) {
    nlohmann::ordered_json out;
    out["id"] = e.id;
    out["file_name"] = e.file_name;
    out["timestamp"] = e.timestamp;
    out["saved"] = e.saved;
    out["title"] = e.title;
    out["transcription_text"] = e.transcription_text;
    out["post_processed_text"] = optional_json(e.post_processed_text);
    out["post_process_prompt"] = optional_json(e.post_process_prompt);
    out["dictionary_hits"] = e.dictionary_hits;
    out["pasted_text"] = optional_json(e.pasted_text);
    out["field_snapshot_text"] = optional_json(e.field_snapshot_text);
    out["field_snapshot_at"] = optional_json(e.field_snapshot_at);
    out["field_snapshot_status"] = to_word(e.field_snapshot_status);
    out["field_snapshot_error"] = optional_json(e.field_snapshot_error);
    out["source_language_detected"] = optional_json(e.source_language_detected);
    out["translation_target_language"] = optional_json(e.translation_target_language);
    out["translated_text"] = optional_json(e.translated_text);
    out["translation_route"] = optional_json(e.translation_route);
    out["translation_provider_id"] = optional_json(e.translation_provider_id);
    out["translation_model_id"] = optional_json(e.translation_model_id);
    out["translation_origin"] = optional_json(e.translation_origin);
    out["translation_destination"] = optional_json(e.translation_destination);
    out["tts_requested"] = optional_json(e.tts_requested);
    out["tts_engine"] = optional_json(e.tts_engine);
    out["tts_voice_id"] = optional_json(e.tts_voice_id);
    out["tts_locale"] = optional_json(e.tts_locale);
    out["tts_trigger"] = optional_json(e.tts_trigger);
    out["tts_status"] = optional_json(e.tts_status);
    out["screen_context_metadata"] =
        e.screen_context_metadata ? metadata_json(*e.screen_context_metadata) : nullptr;
    out["duration_ms"] = optional_json(e.duration_ms);
    out["display_title"] = e.display_title;
    out["display_title_source"] = to_word(e.display_title_source);
    out["summary"] = optional_json(e.summary);
    out["speaker_status"] = to_word(e.speaker_status);
    out["speaker_error"] = optional_json(e.speaker_error);
    out["speaker_model_id"] = optional_json(e.speaker_model_id);
    out["speaker_analyzed_at"] = optional_json(e.speaker_analyzed_at);
    out["speaker_count"] = optional_json(e.speaker_count);
    out["speaker_labels_visible"] = e.speaker_labels_visible;
    out["speaker_segments_json"] = optional_json(e.speaker_segments_json);
    out["speaker_transcript_text"] = optional_json(e.speaker_transcript_text);
    out["speaker_display_names_json"] = optional_json(e.speaker_display_names_json);
    out["markdown_export_status"] = to_word(e.markdown_export_status);
    out["markdown_export_path"] = optional_json(e.markdown_export_path);
    out["markdown_export_error"] = optional_json(e.markdown_export_error);
    out["markdown_exported_at"] = optional_json(e.markdown_exported_at);
    return out;
}

std::expected<void, std::string> history_entry_api_json(const HistoryEntry& entry,
                                                        std::string& body) {
    try {
        body += json::dump_json_text(history_entry_to_json(entry));
    } catch (const std::exception& error) {
        // std::bad_alloc or std::length_error from a body that cannot grow.
        return std::unexpected(fmt::format("The response body could not grow: {}", error.what()));
    }
    return {};
}

}  // namespace wim_dax::history
