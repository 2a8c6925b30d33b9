/*
 * Counts how many users each model has and unloads a model from the server when its last use ends.
 * The counts sit in a process-wide map under its own mutex, held only for map work. A second,
 * wider lock covers a count decision together with the server request that follows. Where both are
 * needed, the wider one is taken first; keep that order, or two threads can deadlock.
 */
#include "stt/servers/mlx_model_usage.h"

#include <map>

#include "platform/log/log.h"
#include "platform/threads/thread.h"
#include "stt/servers/mlx_audio_client.h"
#include "stt/transcription_manager.h"

namespace wim_dax::stt::servers {
namespace {

struct Registry {
    std::mutex mutex;
    // The transparent comparison lets a string_view be looked up without building a string. A
    // model without uses has no entry.
    std::map<std::string, std::uint64_t, std::less<>> uses;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

std::mutex& mlx_audio_lock() {
    static std::mutex lock;
    return lock;
}

// Adds one without looking at the flag, so do not register a use twice: a single release would
// take back only one.
void register_mlx_model_use(MlxModelUse& use) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    ++reg.uses[use.model];
    use.registered = true;
}

// True only when the last use went. With two uses the first release leaves 1 and returns false,
// the second erases the entry and returns true. Releasing the same use again changes nothing.
bool release_mlx_model_use(MlxModelUse& use) {
    if (!use.registered) {
        return false;
    }
    use.registered = false;
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    const auto entry = reg.uses.find(use.model);
    if (entry == reg.uses.end()) {
        return false;
    }
    if (entry->second <= 1) {
        reg.uses.erase(entry);
        return true;
    }
    --entry->second;
    return false;
}

std::uint64_t mlx_model_use_count(std::string_view model) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    const auto entry = reg.uses.find(model);
    return entry == reg.uses.end() ? 0 : entry->second;
}

std::expected<void, std::string> release_mlx_engine_model(std::string_view base_url,
                                                          MlxModelUse& use) {
    std::lock_guard lock(mlx_audio_lock());
    if (!release_mlx_model_use(use)) {
        return {};
    }
    if (auto unloaded = unload_mlx_audio_model(base_url, use.model); !unloaded) {
        // The model may still be loaded, so the use is counted again and a later release can retry
        // the unload.
        register_mlx_model_use(use);
        return unloaded;
    }
    return {};
}

void run_idle_release(const std::string& base_url, const std::string& model) {
    std::lock_guard lock(mlx_audio_lock());
    // Checked under the lock: a model taken up again while this thread waited stays loaded.
    if (mlx_model_use_count(model) > 0) {
        return;
    }
    if (auto unloaded = unload_mlx_audio_model(base_url, model); !unloaded) {
        log::warn(kTranscriptionLog, "Failed to release idle mlx-audio model: {}",
                  unloaded.error());
    }
}

void start_idle_release(std::string base_url, std::string model) {
    // Detached: it touches only its copies of the address and the model name.
    auto started =
        threads::spawn_detached({}, [base_url = std::move(base_url), model = std::move(model)] {
            run_idle_release(base_url, model);
        });
    if (!started) {
        log::warn(kTranscriptionLog, "Failed to release idle mlx-audio model: {}", started.error());
    }
}

}  // namespace wim_dax::stt::servers
