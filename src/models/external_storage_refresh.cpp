/*
 * Keeps the stored storage record, the model catalogue and the speech selection in step with a
 * drive that comes and goes. A background thread polls the record and, when a refresh is due, runs
 * the same refresh that setting a new path runs. The refresh recomputes the record and stops there
 * if nothing changed; otherwise it sends events, updates the catalogue and then adjusts the
 * selection, in that order, because the selection is judged by the updated catalogue. One shared
 * watcher state admits a single thread at a time and lets it be stopped and started again.
 */
#include "models/external_storage_refresh.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "models/external_model_storage.h"
#include "models/local_llm_server.h"
#include "models/model_manager.h"
#include "models/stt_selection.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/threads/thread.h"
#include "settings/field/external_model_storage_enabled.h"
#include "settings/field/external_model_storage_path.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/selected_stt_provider_id.h"
#include "settings/settings_copy.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "external_model_storage";

// A failed delivery is logged and dropped, so that a missing listener does not cut the refresh
// short.
void emit_quietly(platform::EventSink& events, std::string_view name,
                  const nlohmann::json& payload) {
    if (auto sent = events.emit(name, payload); !sent) {
        log::debug(kLogTarget, "Event {} was not delivered: {}", name, sent.error());
    }
}

// The first usable model by the map's order that is not on the drive: a model of the user's,
// else the built-in recogniser while it runs.
std::optional<ModelInfo> local_replacement(const std::vector<ModelInfo>& models,
                                           const ModelManager& manager) {
    return preferred_model(models, [&](const ModelInfo& model) {
        return model.storage_location != ModelStorageLocation::External && manager.can_run(model);
    });
}

// After the drive went: keeps a selection that still works, else switches to a local model or
// clears it. Answers whether a local model took over, or none when nothing had to change.
std::optional<bool> replace_unusable_selection(const ModelServices& services) {
    // Dereferenced without a test: the refresh calls this after it has returned for a missing
    // model manager.
    auto& manager = *services.models;
    const auto models = manager.get_available_models();
    // A snapshot taken before the updates below, which is why the clearing step compares again.
    auto settings = settings::read_copy(*services.settings);
    for (const auto& model : models) {
        if (model.id == settings::field::selected_model(*settings) &&
            is_stt_model_ready(model, manager)) {
            return std::nullopt;
        }
    }
    if (const auto replacement = local_replacement(models, manager)) {
        services.settings->update_settings([&](settings::AppSettings& stored) {
            apply_stt_selection_to_settings(stored, *replacement);
        });
        log::info(kLogTarget, "Fell back to local STT model '{}' after external storage disconnect",
                  replacement->id);
        return true;
    }
    if (!settings::field::selected_model(*settings).empty()) {
        services.settings->update_settings([&](settings::AppSettings& stored) {
            // The user may have picked another model since the snapshot, so the selection is
            // cleared only if it is still the one found unusable. The three fields go together,
            // leaving no half-cleared choice.
            if (settings::field::selected_model(stored) ==
                settings::field::selected_model(*settings)) {
                settings::field::selected_model(stored).clear();
                settings::field::selected_stt_model_id(stored).clear();
                settings::field::selected_stt_provider_id(stored).clear();
            }
        });
    }
    // Also reached when nothing was selected, so the disconnect is still announced, with no
    // fallback.
    return false;
}

// The rescan comes first so that the status update covers the rows it leaves behind. If the rescan
// fails, the status update is skipped too.
void follow_drive_in_catalogue(ModelManager& manager) {
    const auto root = external_models_root();
    auto rescanned = manager.rescan_external_custom_models(
        root ? std::optional<fs::path>(*root / "stt") : std::nullopt);
    if (!rescanned) {
        log::warn(kLogTarget,
                  "Failed to refresh model availability after external storage change: {}",
                  rescanned.error());
        return;
    }
    manager.update_download_status();
}

// The mutex guards `stopping` and `thread`. `started` is atomic because a second start is turned
// away before the mutex is taken.
struct Watcher {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::atomic<bool> started{false};
    threads::Thread thread;
};

Watcher& watcher() {
    static Watcher instance;
    return instance;
}

// Looks for a drive arriving or leaving, not for new files. While a root is active, a refresh is
// due once its folder is gone; without one, it is due on each tick as long as there is a
// configured path or detection is on.
bool refresh_is_due(const core::ModelStorageRoots& roots) {
    if (!roots.status.enabled) {
        return false;
    }
    if (!roots.active_root) {
        return roots.status.configured_path.has_value() || roots.status.auto_detect;
    }
    std::error_code error;
    return !fs::is_directory(*roots.active_root, error);
}

void watch(const ModelServices& services, std::chrono::milliseconds tick) {
    auto& state = watcher();
    while (true) {
        {
            std::unique_lock lock(state.mutex);
            // This wait is both the pause between checks and the way out: it returns true as soon
            // as a stop is requested, and false when the tick runs out. The lock ends with this
            // block, so a stop request need not wait for a running refresh to set its flag.
            if (state.wake.wait_for(lock, tick, [&] { return state.stopping; })) {
                return;
            }
        }
        // Exceptions are caught inside the loop, so one failed check does not end the polling.
        try {
            if (refresh_is_due(core::model_storage_roots())) {
                refresh_external_storage_state(services);
            }
        } catch (const std::exception& error) {
            log::warn(kLogTarget, "External model storage check failed: {}", error.what());
        } catch (...) {
            log::warn(kLogTarget, "External model storage check failed.");
        }
    }
}

}  // namespace

std::expected<void, std::string> emit_external_model_storage_disconnected(
    platform::EventSink& events, const ExternalModelStorageDisconnectEvent& event) {
    nlohmann::ordered_json payload;
    // The key is present even without a name, with null as its value.
    payload["volume_name"] =
        event.volume_name ? nlohmann::ordered_json(*event.volume_name) : nullptr;
    payload["fell_back"] = event.fell_back;
    return events.emit("external-model-storage-disconnected", payload);
}

core::ExternalModelStorageStatus refresh_external_storage_state(const ModelServices& services) {
    // Read before the install, which overwrites the stored record this is compared with.
    const auto previous = core::model_storage_roots().status;
    const auto answer =
        install_external_model_storage_status(*settings::read_copy(*services.settings));
    const bool changed = !(previous == answer);
    const bool disconnected = previous.connected && !answer.connected;
    // The watcher may come here on every tick while a drive is away, so an unchanged record must
    // send no events and leave the catalogue alone.
    if (!changed) {
        return answer;
    }
    emit_quietly(*services.events, "external-model-storage-changed", to_json(answer));
    if (disconnected && services.local_llm) {
        services.local_llm->stop_if_model_on_external_drive();
    }
    if (!services.models) {
        if (disconnected) {
            (void)emit_external_model_storage_disconnected(*services.events,
                                                           {previous.volume_name, false});
        }
        return answer;
    }
    follow_drive_in_catalogue(*services.models);
    if (!disconnected) {
        // A drive that brings a model takes over from an automatic built-in choice.
        if (const auto chosen = services.models->prefer_user_model()) {
            emit_quietly(*services.events, "active-model-changed", *chosen);
        }
        return answer;
    }
    // No value means that the selected model still works without the drive, so no disconnect event
    // is sent.
    if (const auto fell_back = replace_unusable_selection(services)) {
        (void)emit_external_model_storage_disconnected(*services.events,
                                                       {previous.volume_name, *fell_back});
    }
    return answer;
}

std::expected<core::ExternalModelStorageStatus, std::string> set_external_model_storage_path(
    const ModelServices& services, std::optional<std::string> path) {
    // A blank path becomes none, which clears the setting but leaves the enabled switch as it was.
    const auto folder = text::non_empty_trimmed(std::move(path));
    if (folder) {
        // Checked before anything is written, so a refused folder leaves the settings untouched.
        if (auto trusted = check_external_model_folder(*folder); !trusted) {
            return std::unexpected(std::move(trusted.error()));
        }
    }
    services.settings->update_settings([&](settings::AppSettings& settings) {
        settings::field::external_model_storage_path(settings) = folder;
        if (folder) {
            settings::field::external_model_storage_enabled(settings) = true;
        }
    });
    return refresh_external_storage_state(services);
}

bool external_model_storage_watcher_thread(ModelServices services,
                                           ExternalStorageWatcherOptions options) {
    auto& state = watcher();
    // The exchange tests and claims in one step, so of two simultaneous callers just one goes on
    // to spawn.
    if (state.started.exchange(true)) {
        return false;
    }
    // Held until the handle is stored, so a stop that comes in between waits and finds the thread
    // to join. The new thread also waits here before its first check.
    std::lock_guard lock(state.mutex);
    auto thread = threads::spawn(
        {.name = "wim-dax-external-model-storage"},
        [services = std::move(services), tick = options.tick] { watch(services, tick); });
    if (!thread) {
        // Releases the claim so that a later call can try again.
        state.started.store(false);
        log::warn(kLogTarget, "Failed to start external model storage watcher: {}", thread.error());
        return false;
    }
    state.thread = std::move(*thread);
    return true;
}

// Must not run on the watcher thread, which would then wait for itself. If no thread was started,
// there is nothing to join and the flags are simply reset.
void stop_external_model_storage_watcher() {
    auto& state = watcher();
    threads::Thread thread;
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
        // The handle is moved out so that the join below can run without the mutex; the thread
        // needs that mutex to wake and see the flag, so joining under it would deadlock.
        thread = std::move(state.thread);
    }
    state.wake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
    std::lock_guard lock(state.mutex);
    // Reset after the join, since clearing it earlier could let the thread miss the request and
    // keep polling.
    state.stopping = false;
    state.started.store(false);
}

}  // namespace wim_dax::models
