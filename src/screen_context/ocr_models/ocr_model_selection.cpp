/*
 * Keeps one process-wide answer to which OCR model is in use, apart from the setting that asks for
 * it. A change runs through apply_ocr_model_selection: check the id, store it, resolve it again
 * from the stored settings, then stop the runtime or send it a probe. Resolving looks at the disk,
 * so the result is kept under a mutex and readers take a copy. That copy does not follow later
 * changes on disk until refresh_active_ocr_model runs again.
 */
#include "screen_context/ocr_models/ocr_model_selection.h"

#include <mutex>
#include <system_error>

#include "platform/threads/thread.h"
#include "screen_context/ocr_models/ocr_dependency_probe.h"
#include "screen_context/ocr_models/ocr_model_files.h"
#include "screen_context/ocr_runtime/ocr_runtime_location.h"
#include "screen_context/ocr_runtime/ocr_runtime_process.h"
#include "settings/field/screen_context_ocr_neural_model_id.h"
#include "settings/settings_copy.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

namespace fs = std::filesystem;
using ocr_runtime::is_folder;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kProbeLimit = 1500ms;

struct ActiveOcrModelCache {
    std::mutex mutex;
    ActiveOcrModelRecord record;
};

// Allocated once and never deleted, so a thread that still reads the record while the process
// exits finds a live mutex.
ActiveOcrModelCache& active_ocr_model_cache() {
    static auto* const cache = new ActiveOcrModelCache();
    return *cache;
}

// Any failed check gives no model and no reason; check_selectable makes similar checks and words
// the failure for the user.
std::optional<ActiveOcrModel> resolve(OcrModelsHost& host, const std::optional<std::string>& id) {
    if (!id) {
        return std::nullopt;
    }
    const auto found = find_entry_with_dir(host, *id);
    if (!found || !is_folder(found->folder)) {
        return std::nullopt;
    }
    const OcrBackendKind backend = found->entry->backend;
    if (!ocr_model_runnable(host.runtime_places(), backend, found->folder)) {
        return std::nullopt;
    }
    // A Tessdata pack is recorded by the folder that find_tessdata_dir finds for it and stays
    // unresolved when there is none; the other backends record the install folder itself.
    const auto model_path = backend == OcrBackendKind::TessdataPack
                                ? find_tessdata_dir(found->folder)
                                : std::optional(found->folder);
    if (!model_path) {
        return std::nullopt;
    }
    return ActiveOcrModel{*model_path, std::string(found->entry->id), backend};
}

std::string not_installed(const OcrCatalogEntry& entry) {
    return "'" + std::string(entry.title) +
           "' is not installed yet \u2014 download it from Hugging Face or import from a folder.";
}

std::string not_runnable(const OcrCatalogEntry& entry) {
    return "'" + std::string(entry.title) +
           "' is installed, but its OCR runtime is not ready yet. Download or repair the Wim Dax "
           "OCR runtime first.";
}

// Only the local install folder is looked at.
std::expected<void, std::string> check_selectable(OcrModelsHost& host, const std::string& id) {
    const auto found = find_entry_with_dir(host, id);
    if (!found) {
        return std::unexpected(found.error());
    }
    // Tested before runnability, so an empty install folder is reported as not installed rather
    // than as a runtime problem.
    if (!dir_has_entries(found->folder)) {
        return std::unexpected(not_installed(*found->entry));
    }
    if (!ocr_model_runnable(host.runtime_places(), found->entry->backend, found->folder)) {
        return std::unexpected(not_runnable(*found->entry));
    }
    return {};
}

}  // namespace

ActiveOcrModelRecord active_ocr_model_record() {
    ActiveOcrModelCache& cache = active_ocr_model_cache();
    std::lock_guard lock(cache.mutex);
    return cache.record;
}

ActiveOcrModelRecord refresh_active_ocr_model(OcrModelsHost& host,
                                              const settings::AppSettings& settings) {
    const auto& id = settings::field::screen_context_ocr_neural_model_id(settings);
    // Resolved before the lock is taken, so the disk checks do not hold up readers. The requested
    // id is kept even when nothing resolves, which tells an unusable selection from no selection.
    ActiveOcrModelRecord record{.requested_id = id, .resolved = resolve(host, id)};
    ActiveOcrModelCache& cache = active_ocr_model_cache();
    std::lock_guard lock(cache.mutex);
    cache.record = record;
    return record;
}

std::expected<void, std::string> apply_ocr_model_selection(OcrModelsHost& host,
                                                           const std::optional<std::string>& id) {
    if (id) {
        if (auto selectable = check_selectable(host, *id); !selectable) {
            return selectable;
        }
    }
    settings::SettingsCopy stored;
    host.settings().update_settings([&](settings::AppSettings& settings) {
        settings::field::screen_context_ocr_neural_model_id(settings) = id;
        // Copied inside the update, so the refresh below resolves the very settings this call
        // wrote.
        stored = settings::SettingsCopy(settings);
    });
    const auto record = refresh_active_ocr_model(host, *stored);
    // With no usable model, or with a Tessdata pack, the runtime has nothing to serve, so it is
    // stopped instead of warmed up.
    if (!record.resolved || record.resolved->backend == OcrBackendKind::TessdataPack) {
        ocr_runtime::stop_ocr_runtime();
        return {};
    }
    // Detached: the probe holds copies of the places and the model.
    (void)threads::spawn_detached({}, [places = host.runtime_places(), model = *record.resolved] {
        probe_ocr_runtime(places, model);
    });
    return {};
}

void probe_ocr_runtime(const ocr_runtime::OcrRuntimePlaces& places, const ActiveOcrModel& model) {
    (void)ocr_runtime::ocr_runtime_request(places, model.catalog_id, model.backend,
                                           model.model_path, "probe", nlohmann::json::object(),
                                           kProbeLimit);
}

}  // namespace wim_dax::screen_context::ocr_models
