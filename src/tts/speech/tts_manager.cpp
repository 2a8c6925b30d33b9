/*
 * Keeps the state that speech commands share and passes requests on to the code that speaks or
 * renders. speak goes through the command queue, while render_chunks calls render_speech_chunks
 * directly. Both hand over shared_from_this(), so the manager must be owned by a shared_ptr, as
 * init_tts_store makes it, and the work holds its own share of it.
 */
#include "tts/speech/tts_manager.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "platform/log/log.h"
#include "settings/settings_types.h"
#include "tts/migration/legacy_migration.h"
#include "tts/speech/render_chunks.h"
#include "tts/speech/speak_handler.h"
#include "tts/speech/speech_queue.h"
#include "tts/speech_store.h"

namespace wim_dax::tts {

TtsManager::TtsManager(std::shared_ptr<SpeechApp> app, SpeechEngineTable engines)
    : app_(std::move(app)), engines_(std::move(engines)) {
    // Every road to the system voices goes through the one kept list.
    auto& listing = engines_.row(TtsEngineKind::System).voices;
    // The real lister moves out of the table and a wrapper around system_voices takes its place.
    // system_voices must call the saved function and not the row, or it would call itself without
    // end. The wrapper holds a plain `this`, so a copy of the table must not be used after the
    // manager is gone.
    list_system_voices_ = std::exchange(listing, {});
    if (list_system_voices_) {
        listing = [this](const settings::AppSettings& settings) { return system_voices(settings); };
    }
}

std::expected<std::vector<VoiceInfo>, std::string> TtsManager::system_voices(
    const settings::AppSettings& settings) {
    {
        std::lock_guard lock(system_voices_mutex_);
        if (system_voices_) {
            return *system_voices_;
        }
    }
    // With no lister the answer is an empty list, not an error, and nothing is kept.
    if (!list_system_voices_) {
        return std::vector<VoiceInfo>{};
    }
    // Two first callers may both list at the same time; the one that finishes last has its list
    // kept. Once a list is kept, later calls get it whatever settings they pass.
    auto listed = list_system_voices_(settings);
    if (listed) {
        std::lock_guard lock(system_voices_mutex_);
        system_voices_ = *listed;
    }
    return listed;
}

void TtsManager::forget_system_voices() {
    std::lock_guard lock(system_voices_mutex_);
    system_voices_.reset();
}

std::expected<void, std::string> TtsManager::speak(SpeakRequest request,
                                                   std::string_view thread_name) {
    return run_speech_command(thread_name,
                              [manager = shared_from_this(), request = std::move(request)] {
                                  return handle_speak_request(request, manager);
                              });
}

std::expected<std::vector<std::filesystem::path>, std::string> TtsManager::render_chunks(
    TtsRenderRequest request, StopFlag cancel) {
    return render_speech_chunks(shared_from_this(), std::move(request), std::move(cancel));
}

void TtsManager::remember_last_output(std::string text, std::optional<std::string> locale) {
    std::lock_guard lock(last_output_mutex_);
    // Text and locale are replaced together under the lock, so a reader never sees the text of one
    // output with the locale of another.
    last_output_ = LastOutput{std::move(text), std::move(locale)};
}

std::optional<LastOutput> TtsManager::last_output() const {
    std::lock_guard lock(last_output_mutex_);
    return last_output_;
}

void TtsManager::stop_playback() {
    std::lock_guard lock(playback_stop_mutex_);
    if (playback_stop_) {
        // The flag stays installed after being set; replace_stop_flag and remove_stop_flag are
        // what change the one held.
        playback_stop_->store(true);
    }
}

StopFlag TtsManager::current_stop_flag() const {
    std::lock_guard lock(playback_stop_mutex_);
    return playback_stop_;
}

void TtsManager::replace_stop_flag(StopFlag flag) {
    std::lock_guard lock(playback_stop_mutex_);
    // Setting the old flag and installing the new one happen under one lock, so a concurrent
    // stop_playback hits one or the other. Pass a fresh flag: the current one handed in again
    // would be set to true and kept.
    if (playback_stop_) {
        playback_stop_->store(true);
    }
    playback_stop_ = std::move(flag);
}

void TtsManager::remove_stop_flag(const StopFlag& flag) {
    std::lock_guard lock(playback_stop_mutex_);
    // Compares the pointers, not the values. If playback A was replaced by B, a late removal of
    // A's flag finds B's and leaves it in place.
    if (playback_stop_ == flag) {
        playback_stop_.reset();
    }
}

std::shared_ptr<TtsManager> init_tts_store(std::shared_ptr<SpeechApp> app,
                                           const settings::AppSettings& settings,
                                           SpeechEngineTable engines) {
    auto manager = std::make_shared<TtsManager>(std::move(app), std::move(engines));
    if (auto prepared = prepare_tts_store(settings); !prepared) {
        log::warn("tts", "Failed to migrate legacy TTS assets: {}", prepared.error());
    }
    return manager;
}

std::expected<void, std::string> prepare_tts_store(const settings::AppSettings& settings) {
    const auto store = tts_model_store_dir(settings);
    if (!store) {
        return std::unexpected(fmt::format("Failed to resolve TTS store dir: {}", store.error()));
    }
    // create_directories returns false both for a folder that already exists and for a failure, so
    // the error code decides between them.
    if (std::error_code error; !std::filesystem::create_directories(*store, error) && error) {
        return std::unexpected(fmt::format("Failed to create TTS store dir '{}': {}",
                                           store->string(), error.message()));
    }
    const auto legacy_root = core::legacy_models_root();
    // Without a legacy root there is nothing to migrate, which counts as success.
    if (!legacy_root) {
        return {};
    }
    return migrate_legacy_tts_assets(*legacy_root, *store);
}

}  // namespace wim_dax::tts
