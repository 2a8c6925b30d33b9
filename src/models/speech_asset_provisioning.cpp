// The model manager's making of the built-in recogniser's speech asset at start-up.
#include "core/storage/storage_paths.h"
#include "models/model_manager.h"
#include "models/path_lock.h"
#include "platform/log/log.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "model_manager";

}  // namespace

SpeechAssetPlaces ModelManager::asset_places() const {
    // A folder set in the options wins over the one the system reports.
    const auto resources = options_.resource_dir ? options_.resource_dir : core::resource_dir();
    auto places = speech_asset_places(resources.value_or(fs::path()), models_dir_);
    // Without a resource folder the places were built from an empty path, so the shared ones point
    // nowhere meaningful and are dropped; the own place depends on the models folder and stays.
    if (!resources) {
        places.shared.clear();
    }
    return places;
}

// Puts the sentence into each system-engine row and then sends it as a "failed" event. The inner
// block releases the catalogue mutex before the event goes out, so listeners do not run under it.
void ModelManager::show_speech_asset_failure(const std::string& sentence) {
    {
        std::lock_guard lock(catalogue_mutex_);
        for (auto& [id, model] : catalogue_) {
            if (is_system_engine(model.engine_type)) {
                model.description = sentence;
            }
        }
    }
    emit_artifact_download_progress(
        *options_.events, make_download_progress("stt", kBuiltinSpeechRowId, "failed", std::nullopt,
                                                 std::nullopt, std::nullopt, 0, 0, sentence));
}

void ModelManager::provision_speech_asset() {
    const auto places = asset_places();
    // The exchange must stay last: it raises the flag, and a return for one of the other reasons
    // would leave it raised. The first caller gets false back and goes on; a second one meanwhile
    // gets true and leaves.
    if (!speech_asset_wanted() || ready_speech_asset(places) ||
        provisioning_speech_asset_.exchange(true)) {
        return;
    }
    const std::string id(kBuiltinSpeechRowId);
    // Falls back to the fixed file name when the base row is unknown. The lock depends on this
    // path, so it must be the one the row's download uses.
    const auto base_row = get_model_info(kSpeechAssetModelId);
    const auto base_row_file = models_dir_ / (base_row ? base_row->filename : kSpeechAssetFile);
    // A download of the base row waits for the asset and then takes it, and the other way round.
    const PathLock lock(base_row_file);
    log::info(kLogTarget, "Making the built-in recogniser's Whisper model at {}",
              places.own.string());
    // Registered under the built-in row's id, the same id under which progress and completion are
    // sent.
    const CancelFlag cancel = register_download(id);
    const auto made = make_speech_asset({
        .maker = options_.model_file_maker.get(),
        .output = places.own,
        .base_row_file = base_row_file,
        .token = options_.stt_services->resolve_hugging_face_token(),
        .cancel_flag = cancel,
        .progress = forward_model_progress(*options_.events, id),
    });
    // Undone before the result is looked at, so that success, failure and cancel all leave the row
    // free and a later call can try again.
    clear_downloading(id);
    remove_cancel_flag(id);
    provisioning_speech_asset_ = false;
    // A cancel is told by its exact text and is only logged; the row's description stays as it
    // was.
    if (!made && made.error() == kDownloadCancelled) {
        log::info(kLogTarget,
                  "The making of the built-in recogniser's Whisper model was cancelled");
        return;
    }
    if (!made) {
        log::warn(kLogTarget, "The built-in recogniser's Whisper model could not be made: {}",
                  made.error());
        show_speech_asset_failure(speech_asset_failure_sentence(made.error()));
        return;
    }
    log::info(kLogTarget, "The built-in recogniser's Whisper model is ready at {}",
              places.own.string());
    emit("model-download-complete", id);
}

}  // namespace wim_dax::models
