/*
 * Deletes a catalogue model's files or cancels its download, answering with JSON or an error text.
 * Deletion looks the id up, refuses rows that are not Hugging Face downloads, removes the files
 * while the model is held unused, and only then resets settings that name it and sends events.
 * Cancelling goes through the same lookup but stops the download indirectly, by raising a flag
 * shared through the downloads registry. Both sides derive the staging folder from the model's own
 * folder, so the two paths stay side by side.
 */
#include "commands/speech_analysis/speech_analysis_model_removal.h"

#include <system_error>

#include <fmt/core.h>

#include "file_transcription/models_in_use.h"
#include "settings/field/file_transcription_asr_model_id.h"
#include "settings/field/file_transcription_diarization_model_id.h"
#include "settings/field/file_transcription_emotion_model_id.h"
#include "settings/settings_copy.h"
#include "settings/settings_writer.h"
#include "speech_analysis/speech_analysis_catalog.h"
#include "speech_analysis/speech_analysis_model_paths.h"

namespace wim_dax::commands::speech_analysis {
namespace {

namespace fs = std::filesystem;
namespace catalog = wim_dax::speech_analysis;
using nlohmann::ordered_json;

// Deleting and cancelling both start here, so an id outside the catalogue is refused before a path
// is built from it or a setting is touched.
std::expected<catalog::SpeechAnalysisModelDescriptor, std::string> known_model(
    const std::string& model_id) {
    auto model = catalog::find_speech_analysis_model(model_id);
    if (!model) {
        return std::unexpected(fmt::format("Unknown speech analysis model '{}'.", model_id));
    }
    return std::move(*model);
}

std::string no_local_files(const catalog::SpeechAnalysisModelDescriptor& model) {
    return fmt::format("No local files were found for {}.", model.label);
}

// Sidecar models are deleted through the STT services, the others straight from their folder.
// Either way, finding nothing to delete is an error, not a silent success, so the caller leaves
// the settings alone.
std::expected<void, std::string> remove_model_files(
    const models::SttModelServices& stt_models,
    const catalog::SpeechAnalysisModelDescriptor& model) {
    if (stt_models.is_sidecar_model(model.id)) {
        auto removed = stt_models.delete_model_directory(model.id);
        if (!removed) {
            return std::unexpected(removed.error());
        }
        // The result has two layers: an error means the deletion failed, while a false value means
        // it ran and found no folder.
        if (!*removed) {
            return std::unexpected(no_local_files(model));
        }
        return {};
    }
    auto dir = catalog::resolve_speech_analysis_model_dir(model.id);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    std::error_code error;
    // The status is taken of the entry itself, not of what a link points to, so a link whose
    // target is gone still counts as present and can be removed.
    if (!fs::exists(fs::symlink_status(*dir, error))) {
        return std::unexpected(no_local_files(model));
    }
    // A link is removed without following it. A failure partway can leave some files already
    // deleted, and the error then keeps the selection as it was.
    fs::remove_all(*dir, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to delete speech analysis model '{}': {}",
                                           dir->string(), error.message()));
    }
    return {};
}

// One update under the settings lock: a setting saved meanwhile is kept.
void leave_selection(const history::HistoryManager& history, const std::string& model_id) {
    auto* settings = history.services().settings;
    if (settings == nullptr) {
        return;
    }
    // The update announces itself, so it runs only when a field names the model.
    const auto current = settings::read_copy(*settings);
    if (settings::field::file_transcription_asr_model_id(*current) != model_id &&
        settings::field::file_transcription_diarization_model_id(*current) != model_id &&
        settings::field::file_transcription_emotion_model_id(*current) != model_id) {
        return;
    }
    // The check above used a copy, and the settings may change before the lock is taken. This
    // records whether the update really replaced something.
    bool changed = false;
    settings->update_settings([&](settings::AppSettings& stored) {
        // Each field is paired with the built-in id that takes over. The pointers refer into the
        // settings being edited, so they are valid only inside this callback.
        const std::pair<std::string*, std::string_view> fields[] = {
            {&settings::field::file_transcription_asr_model_id(stored),
             history::kCurrentDictationEngine},
            {&settings::field::file_transcription_diarization_model_id(stored),
             history::kNoSpeakerLabels},
            {&settings::field::file_transcription_emotion_model_id(stored), history::kNoEmotion}};
        // The loop does not stop at the first match: a model chosen for both transcription and
        // emotion is replaced in both fields, each with its own fallback.
        for (const auto& [field, built_in] : fields) {
            if (*field == model_id) {
                *field = std::string(built_in);
                changed = true;
            }
        }
    });
    auto* events = history.services().events;
    if (!changed || events == nullptr) {
        return;
    }
    // The settings are read again so that the event carries the state after the update, not the
    // copy from before it. If they cannot be turned into JSON, no event goes out.
    if (auto stored = settings::settings_to_json_value(*settings::read_copy(*settings))) {
        (void)events->emit("settings-changed", *stored);
    }
}

}  // namespace

std::expected<fs::path, std::string> speech_analysis_staging_dir(std::string_view model_id) {
    auto dir = catalog::resolve_speech_analysis_model_dir(model_id);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    auto staging = *dir;
    // Appending with += adds to the last name without a separator: "models/abc" becomes
    // "models/abc.partial". Using /= would put the staging folder inside the model's own folder.
    staging += ".partial";
    return staging;
}

std::expected<ordered_json, std::string> delete_speech_analysis_model(
    const history::HistoryManager& history, const models::SttModelServices& stt_models,
    const std::string& model_id) {
    auto model = known_model(model_id);
    if (!model) {
        return std::unexpected(model.error());
    }
    if (!model->downloadable ||
        model->source_kind != catalog::SpeechAnalysisSourceKind::HuggingFace) {
        return std::unexpected(
            fmt::format("{} is not stored as a deletable download.", model->label));
    }
    // This starts out as success and gets a real result only if the callback runs, so it must not
    // be read before the unused check below has passed.
    std::expected<void, std::string> removed;
    const bool unused = file_transcription::run_while_model_unused(
        model_id, [&] { removed = remove_model_files(stt_models, *model); });
    if (!unused) {
        return std::unexpected(fmt::format(
            "{} is currently being used by a file transcription. Try deleting it again after "
            "that transcription finishes.",
            model->label));
    }
    if (!removed) {
        return std::unexpected(removed.error());
    }
    // Reached only once the files are gone; after a refusal or a failed deletion the settings
    // still name the model.
    leave_selection(history, model_id);
    if (stt_models.is_sidecar_model(model_id)) {
        if (auto* events = history.services().events; events != nullptr) {
            (void)events->emit("model-deleted", nlohmann::json(model_id));
        }
    }
    // The paths are resolved again after the deletion, so the reply is built from the new state on
    // disk. The descriptor is moved from here and cannot be used afterwards.
    return catalog::descriptor_json(
        catalog::resolve_speech_analysis_model_paths(std::move(*model)));
}

// A missing folder counts as success, so this can be called whether or not an earlier download
// left anything behind.
std::expected<void, std::string> remove_partial_speech_analysis_download(
    std::string_view model_id) {
    auto staging = speech_analysis_staging_dir(model_id);
    if (!staging) {
        return std::unexpected(staging.error());
    }
    std::error_code error;
    if (!fs::exists(fs::symlink_status(*staging, error))) {
        return {};
    }
    fs::remove_all(*staging, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to remove partial download: {}", error.message()));
    }
    return {};
}

std::expected<ordered_json, std::string> cancel_speech_analysis_download(
    const SpeechAnalysisDownloads& downloads, platform::EventSink* events,
    const std::string& model_id) {
    auto model = known_model(model_id);
    if (!model) {
        return std::unexpected(model.error());
    }
    const auto flag = downloads.flag(model_id);
    // With nothing running, the reply is an error even when the clean-up succeeds; a failed
    // clean-up replaces that message with its own.
    if (!flag) {
        if (auto removed = remove_partial_speech_analysis_download(model_id); !removed) {
            return std::unexpected(removed.error());
        }
        return std::unexpected(fmt::format("{} is not currently downloading.", model->label));
    }
    // "cancelling" goes out before the flag is raised: the download answers the flag with
    // "cancelled", which must stay the last word.
    if (events != nullptr) {
        emit_speech_analysis_download_progress(*events,
                                               {.model_id = model_id, .phase = "cancelling"});
    }
    // The flag stays registered: the download removes it when it stops.
    (*flag)->store(true);
    (void)remove_partial_speech_analysis_download(model_id);
    // Success is a JSON null, meaning that the cancellation was requested, not that the download
    // has already stopped.
    return nullptr;
}

}  // namespace wim_dax::commands::speech_analysis
