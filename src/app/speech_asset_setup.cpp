/*
 * Makes the speech asset by one of two routes. In the application, a background thread asks the
 * model manager to provision it, and a managed object owns that thread, so the application's end
 * cancels and joins it. The command route works in the caller's thread: it looks for a stamped
 * asset in the resource folder, clears away an unstamped one, makes it anew and turns the outcome
 * into an exit code.
 */
#include "app/speech_asset_setup.h"

#include <atomic>
#include <cassert>
#include <cstdio>

#include <fmt/core.h>

#include "app/thread_start.h"
#include "core/storage/storage_paths.h"
#include "models/builtin_speech_asset.h"
#include "models/model_manager.h"
#include "stt/in_process/checkpoint_file_maker.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;

// Owns the start-up thread: the application's end cancels the making and waits for it.
class SpeechAssetProvisioning {
public:
    explicit SpeechAssetProvisioning(std::shared_ptr<models::ModelManager> models)
        : models_(std::move(models)),
          thread_(spawn_or_stop({.name = "speech-asset"}, [models = models_, ended = ended_] {
              models->provision_speech_asset();
              ended->store(true);
          })) {}
    SpeechAssetProvisioning(const SpeechAssetProvisioning&) = delete;
    SpeechAssetProvisioning& operator=(const SpeechAssetProvisioning&) = delete;
    ~SpeechAssetProvisioning() {
        // A making that has ended gets no cancel request. The join below runs in either case, so
        // the thread never outlives this object.
        if (!ended_->load()) {
            models_->request_cancel(models::kBuiltinSpeechRowId);
        }
        thread_.join();
    }

private:
    std::shared_ptr<models::ModelManager> models_;
    std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
    // Declared last because members are initialised in this order: the thread's closure copies
    // models_ and ended_, which must both be set by then.
    threads::Thread thread_;
};

// A line of the set-up's output for each phase the making enters.
models::ProgressCallback print_phases() {
    // The closure remembers the last phase between calls, so records with phases a, a, b print two
    // lines. The memory starts empty, so a first record without a phase prints nothing.
    return [last = std::string()](models::ArtifactDownloadProgress record) mutable {
        if (record.phase == last) {
            return;
        }
        last = record.phase;
        std::printf("Speech asset: %s%s\n", record.phase.c_str(),
                    record.file ? fmt::format(" {}", *record.file).c_str() : "");
        // Standard output is buffered in blocks when it is not a terminal; without the flush, a
        // phase would show long after it began.
        std::fflush(stdout);
    };
}

std::expected<void, std::string> make_into(const fs::path& asset) {
    const stt::in_process::CheckpointFileMaker maker;
    const auto stt_models = core::stt_models_dir();
    // Without a models folder the path stays empty and the making is still tried.
    const auto base_row = stt_models ? *stt_models / models::kSpeechAssetFile : fs::path();
    return models::make_speech_asset({.maker = &maker,
                                      .output = asset,
                                      .base_row_file = base_row,
                                      .cancel_flag = models::make_cancel_flag(),
                                      .progress = print_phases()});
}

}  // namespace

void start_speech_asset_provisioning(const shell::AppHandle& app) {
    auto models = app->try_state<models::ModelManager>();
    assert(models != nullptr);  // the core managers are made first
    app->manage(std::make_shared<SpeechAssetProvisioning>(std::move(models)));
}

int make_shared_speech_asset() {
    const auto resources = core::resource_dir();
    if (!resources) {
        std::fprintf(stderr, "The resource folder cannot be found.\n");
        return 1;
    }
    const auto asset = models::speech_asset_places(*resources, fs::path("models/stt")).shared;
    if (models::speech_asset_is_stamped(asset)) {
        std::printf("The speech asset is ready at %s\n", asset.c_str());
        return 0;
    }
    // A file that is not there is no error for remove, and a removal that fails does not stop the
    // making either.
    std::error_code ignored;
    fs::remove(asset, ignored);  // made from another commit or weight type, or left unstamped
    if (auto made = make_into(asset); !made) {
        std::fprintf(stderr,
                     "The speech asset could not be made: %s\nWim Dax fetches it at its first "
                     "start.\n",
                     made.error().c_str());
        return 1;
    }
    std::printf("The speech asset is ready at %s\n", asset.c_str());
    return 0;
}

}  // namespace wim_dax::app
