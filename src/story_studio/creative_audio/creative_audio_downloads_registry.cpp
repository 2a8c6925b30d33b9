/*
 * Holds the cancel flags of running downloads in one process-wide map behind a mutex, and builds
 * and sends the progress event. A download registers its id, gets a shared flag and removes the id
 * when it ends; a canceller looks up the same flag by id, so both sides see one atomic. A second
 * mutex, separate from the map's, serialises the download work itself. Pair each successful
 * registration with an unregister, or the id stays taken until the process ends.
 */
#include "story_studio/creative_audio/creative_audio_downloads_registry.h"

#include <cmath>
#include <map>

namespace wim_dax::story_studio::creative_audio {
namespace {

namespace fs = std::filesystem;

// `mutex` guards `downloads`. The functions below hold it just for the map access, not for any
// download work.
struct Registry {
    std::mutex mutex;
    std::map<std::string, CancelFlag, std::less<>> downloads;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

std::optional<CancelFlag> register_creative_audio_download(const std::string& model_id) {
    auto& r = registry();
    const std::lock_guard hold(r.mutex);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    // try_emplace leaves an existing entry alone, so a refused second request cannot replace the
    // flag of the running download.
    if (!r.downloads.try_emplace(model_id, flag).second) {
        return std::nullopt;
    }
    return flag;
}

void unregister_creative_audio_download(const std::string& model_id) {
    auto& r = registry();
    const std::lock_guard hold(r.mutex);
    r.downloads.erase(model_id);
}

std::optional<CancelFlag> creative_audio_download_cancel_flag(const std::string& model_id) {
    auto& r = registry();
    const std::lock_guard hold(r.mutex);
    const auto found = r.downloads.find(model_id);
    if (found == r.downloads.end()) {
        return std::nullopt;
    }
    // The returned copy shares ownership, so it stays valid even if the id is unregistered right
    // after.
    return found->second;
}

std::set<std::string> active_creative_audio_download_ids() {
    auto& r = registry();
    const std::lock_guard hold(r.mutex);
    std::set<std::string> ids;
    for (const auto& [id, flag] : r.downloads) {
        ids.insert(id);
    }
    return ids;
}

// Kept apart from the map's mutex because it is held for a whole download, and ids must still be
// registered, listed and cancelled meanwhile.
std::mutex& creative_audio_download_lock() {
    static std::mutex lock;
    return lock;
}

nlohmann::ordered_json creative_audio_download_progress(std::string_view model_id,
                                                        std::string_view phase,
                                                        std::optional<double> percentage,
                                                        const std::optional<std::string>& error) {
    // All four keys are written each time, with null for an absent value: 42.5 stays 42.5, while
    // NaN or no percentage becomes null, as JSON has no NaN.
    nlohmann::ordered_json payload;
    payload["model_id"] = model_id;
    payload["phase"] = phase;
    payload["percentage"] = percentage && std::isfinite(*percentage)
                                ? nlohmann::ordered_json(*percentage)
                                : nlohmann::ordered_json(nullptr);
    payload["error"] = error ? nlohmann::ordered_json(*error) : nlohmann::ordered_json(nullptr);
    return payload;
}

void emit_creative_audio_download_progress(platform::EventSink& events, std::string_view model_id,
                                           std::string_view phase, std::optional<double> percentage,
                                           const std::optional<std::string>& error) {
    (void)events.emit("creative-audio-download-progress",
                      creative_audio_download_progress(model_id, phase, percentage, error));
}

void make_executable(const fs::path& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    if (error || !fs::exists(status)) {
        return;
    }
    // Or-ing in the present bits means none is taken away: 0664 | 0755 gives 0775.
    fs::permissions(path, status.permissions() | static_cast<fs::perms>(0755),
                    fs::perm_options::replace, error);
}

}  // namespace wim_dax::story_studio::creative_audio
