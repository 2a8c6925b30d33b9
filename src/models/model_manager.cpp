/*
 * Builds the catalogue of recognition models at start-up, then answers queries about it and keeps
 * the stored selection in step with what can run here. ModelManager::create fills the catalogue
 * from the built-in list and the custom models found on local and external storage, then brings in
 * the bundled file, refreshes download status and repairs the selection, in that order. Queries
 * hand out copies made under catalogue_mutex_, while the cancel flags and extraction marks have
 * mutexes of their own. A choice of the built-in recogniser is remembered in a mark file in the
 * models folder, which decides whether a user's model may replace it automatically.
 */
#include "models/model_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "models/builtin_choice_mark.h"
#include "models/engine_support.h"
#include "models/stt_selection.h"
#include "platform/log/log.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/selected_stt_provider_id.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "model_manager";
constexpr std::string_view kShippedWhisperFile = "ggml-small.bin";

// Copies two named MLX folders into the models folder from the first place that has them. Without
// a home folder there is nothing to do. The first failed copy ends the whole run, so a later name
// is not tried until the next start.
std::expected<void, std::string> migrate_local_mlx_assets(const fs::path& models_dir) {
    const auto home = core::home_dir();
    if (!home) {
        return {};
    }
    const auto tts_dir = core::tts_models_dir();
    if (!tts_dir) {
        return std::unexpected(fmt::format("Failed to resolve TTS store dir: {}", tts_dir.error()));
    }
    for (const std::string_view name :
         {"Voxtral-Mini-3B-2507-bf16", "Voxtral-Mini-4B-Realtime-2602-4bit"}) {
        const auto destination = models_dir / "MLX" / "mlx-community" / name;
        const fs::path sources[] = {
            *tts_dir / "store" / "MLX" / "mlx-community" / name,
            *home / "Apps" / "Models" / "MLX" / "mlx-community" / name,
        };
        // The order is the preference: the TTS store wins, and the break keeps the second source
        // from being looked at once the first exists. A source whose check fails counts as absent.
        for (const auto& source : sources) {
            std::error_code error;
            if (!fs::exists(source, error)) {
                continue;
            }
            if (auto copied = copy_tree_if_missing(source, destination); !copied) {
                return copied;
            }
            break;
        }
    }
    return {};
}

// Gives a path only while the external storage is both connected and has an active root, so
// start-up doesn't scan a drive that is away.
std::optional<fs::path> external_stt_root() {
    const auto roots = core::model_storage_roots();
    if (!roots.status.connected || !roots.active_root) {
        return std::nullopt;
    }
    return *roots.active_root / "stt";
}

}  // namespace

std::string model_not_found_error(std::string_view model_id) {
    return fmt::format("Model not found: {}", model_id);
}

std::string invalid_model_path_error(const fs::path& path) {
    return fmt::format("Invalid model path: {}", path.string());
}

// Copies a file or a whole folder by calling itself for each entry. A missing source counts as
// success, and a destination that exists is left untouched, whatever it holds: an existing folder
// is not merged with the source. The first error stops the copy, and what was copied before it
// stays.
std::expected<void, std::string> copy_tree_if_missing(const fs::path& source,
                                                      const fs::path& destination) {
    std::error_code error;
    if (!fs::exists(source, error) || fs::exists(destination, error)) {
        return {};
    }
    if (fs::is_regular_file(source, error)) {
        // A bare file name has no parent, and there is then no folder to create.
        if (destination.has_parent_path()) {
            fs::create_directories(destination.parent_path(), error);
            if (error) {
                return std::unexpected(error.message());
            }
        }
        fs::copy_file(source, destination, error);
        if (error) {
            return std::unexpected(error.message());
        }
        return {};
    }
    // Made before the listing, so that an empty source folder is copied too and the entries have
    // somewhere to go.
    fs::create_directories(destination, error);
    if (error) {
        return std::unexpected(error.message());
    }
    fs::directory_iterator it(source, error);
    if (error) {
        return std::unexpected(error.message());
    }
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return std::unexpected(error.message());
        }
        const auto name = it->path().filename();
        if (auto copied = copy_tree_if_missing(it->path(), destination / name); !copied) {
            return copied;
        }
    }
    // A failed increment turns the iterator into the end iterator, which ends the loop at once.
    // Without this check a listing cut short would pass as a complete copy.
    if (error) {
        return std::unexpected(error.message());
    }
    return {};
}

ModelManager::ModelManager(ModelManagerOptions options, fs::path models_dir, Catalogue catalogue)
    : options_(std::move(options)),
      models_dir_(std::move(models_dir)),
      catalogue_(std::move(catalogue)) {}

// Fails only when the models folder can't be found or created. Trouble with migration or with
// finding custom models is logged, and the manager starts with what it has.
std::expected<std::shared_ptr<ModelManager>, std::string> ModelManager::create(
    ModelManagerOptions options) {
    if (!options.stt_services) {
        options.stt_services = default_stt_model_services(nullptr);
    }
    auto models_dir = core::stt_models_dir();
    if (!models_dir) {
        return std::unexpected(fmt::format("Failed to get STT model dir: {}", models_dir.error()));
    }
    std::error_code error;
    fs::create_directories(*models_dir, error);
    if (error) {
        return std::unexpected(error.message());
    }
    // Runs before the search for custom models, so that the folders copied here are already in
    // place when the models folder is scanned.
    if (auto migrated = migrate_local_mlx_assets(*models_dir); !migrated) {
        log::warn(kLogTarget, "Failed to migrate local MLX STT assets during startup: {}",
                  migrated.error());
    }

    // An unset callback counts as not available; calling an empty std::function would throw.
    const bool apple_speech = options.apple_speech_available && options.apple_speech_available();
    Catalogue catalogue;
    for (auto& model :
         builtin_models({.apple_speech_available = apple_speech,
         .digests = options.digests.value_or(builtin_archive_digests()),
         .total_memory_bytes = options.total_memory_bytes.value_or(system_memory_bytes())})) {
        // The key is copied out first because the record that holds it is moved in the same call.
        auto id = model.id;
        catalogue.emplace(std::move(id), std::move(model));
    }
    if (auto found = discover_custom_models(*models_dir, catalogue, ModelStorageLocation::Local);
        !found) {
        log::warn(kLogTarget, "Failed to discover custom models: {}", found.error());
    }
    if (const auto external = external_stt_root()) {
        if (auto found =
                discover_custom_models(*external, catalogue, ModelStorageLocation::External);
            !found) {
            log::warn(kLogTarget, "Failed to discover custom models on external storage: {}",
                      found.error());
        }
    }

    std::shared_ptr<ModelManager> manager(
        new ModelManager(std::move(options), std::move(*models_dir), std::move(catalogue)));
    // The order matters: the bundled file must be in place before download status is worked out,
    // and the selection is repaired last because it picks among models that are ready.
    manager->migrate_shipped_whisper_file();
    manager->update_download_status();
    manager->repair_selection();
    return manager;
}

// Copies the bundled Whisper file to the user's folder once. A folder given in the options takes
// the place of the default resource folder, and a file already in the user's folder is never
// overwritten. Failure is only logged.
void ModelManager::migrate_shipped_whisper_file() {
    const auto resources = options_.resource_dir ? options_.resource_dir : core::resource_dir();
    if (!resources) {
        return;
    }
    const auto shipped = *resources / "resources" / "models" / kShippedWhisperFile;
    std::error_code error;
    if (!fs::is_regular_file(shipped, error) ||
        fs::exists(models_dir_ / kShippedWhisperFile, error)) {
        return;
    }
    log::info(kLogTarget, "Migrating bundled model {} to user directory", kShippedWhisperFile);
    fs::copy_file(shipped, models_dir_ / kShippedWhisperFile, error);
    if (error) {
        log::warn(kLogTarget, "Failed to migrate bundled STT models during startup: {}",
                  error.message());
        return;
    }
    log::info(kLogTarget, "Successfully migrated {}", kShippedWhisperFile);
}

bool ModelManager::apple_speech_available() const {
    return options_.apple_speech_available && options_.apple_speech_available();
}

bool ModelManager::can_run(const ModelInfo& model) const {
    // A downloaded folder of an engine that cannot run here would leave dictation broken.
    return is_stt_model_ready(model, *this) &&
           !stt_model_unavailable_reason(model, apple_speech_available());
}

// Leaves out the built-in recogniser, so the result can be stored as the set of models it was
// chosen over.
std::vector<std::string> ModelManager::ready_user_models() {
    std::vector<std::string> ids;
    for (const auto& model : catalogue_copy()) {
        if (!is_builtin_recogniser(model) && can_run(model)) {
            ids.push_back(model.id);
        }
    }
    return ids;
}

// The ready models whose files were in place when the mark was written: what an older
// version's empty mark was chosen over. Files on a model drive count as in place.
ModelIds ModelManager::models_older_than(const fs::path& mark) {
    // The mark's own modification time is the moment of the choice. If it can't be read, no model
    // counts as older.
    struct stat mark_status {};
    if (::stat(mark.c_str(), &mark_status) != 0) {
        return {};
    }
    ModelIds ids;
    for (const auto& id : ready_user_models()) {
        const auto model = get_model_info(id);
        struct stat status {};
        // The change time also moves when a file is moved into the folder.
        const bool local = model->storage_location != ModelStorageLocation::External;
        // Compares whole seconds, and a tie counts as older: with a mark written at second 1000, a
        // file changed at 1000 is included and one changed at 1001 is not. A local file that can't
        // be examined is left out.
        if (!local || (::stat((models_dir_ / model->filename).c_str(), &status) == 0 &&
                       status.st_ctim.tv_sec <= mark_status.st_mtim.tv_sec)) {
            ids.insert(id);
        }
    }
    return ids;
}

// Returns the models that were ready when the built-in recogniser was chosen, or nullopt when no
// mark says it was chosen. An empty set is a different answer from nullopt: it was chosen while no
// other model was ready.
std::optional<ModelIds> ModelManager::builtin_recogniser_choice() {
    const auto path = models_dir_ / kBuiltinChoiceMarkName;
    auto mark = read_builtin_choice_mark(path);
    if (!mark) {
        return std::nullopt;
    }
    if (mark->chosen_over) {
        return std::move(mark->chosen_over);
    }
    // The set must be worked out before the mark is rewritten, as writing moves the modification
    // time it is compared with. Storing it means later calls read the set rather than compare
    // times again. If the write fails, the result still holds for this call.
    auto older = models_older_than(path);
    if (auto written = write_builtin_choice_mark(path, older); !written) {
        log::warn(kLogTarget, "Failed to update the choice of the built-in recogniser: {}",
                  written.error());
    }
    return older;
}

// Choosing writes a snapshot of the user models ready now, so that models added later can be told
// apart. Otherwise the mark is removed; removing one that isn't there is not an error.
void ModelManager::record_builtin_recogniser_choice(bool chosen) {
    const auto mark = models_dir_ / kBuiltinChoiceMarkName;
    std::expected<void, std::string> recorded;
    std::error_code error;
    if (chosen) {
        const auto ready = ready_user_models();
        recorded = write_builtin_choice_mark(mark, ModelIds(ready.begin(), ready.end()));
    } else if (fs::remove(mark, error); error) {
        recorded = std::unexpected(error.message());
    }
    if (!recorded) {
        log::warn(kLogTarget, "Failed to record the choice of the built-in recogniser: {}",
                  recorded.error());
    }
}

// Works on a copy of the catalogue, so the mutex is free while can_run hands the manager to the
// readiness check. An empty wanted accepts each model that can run.
std::optional<std::string> ModelManager::pick_automatic_selection(
    bool builtin_allowed, const std::function<bool(const ModelInfo&)>& wanted) {
    const auto chosen = preferred_model(
        catalogue_copy(),
        [&](const ModelInfo& model) { return can_run(model) && (!wanted || wanted(model)); },
        builtin_allowed);
    if (!chosen) {
        return std::nullopt;
    }
    log::info(kLogTarget, "Auto-selecting model: {} ({})", chosen->id, chosen->name);
    return chosen->id;
}

// The id must be in the catalogue, since its engine gives the provider. The three fields are set
// in one update so that model and provider change together.
void ModelManager::store_automatic_selection(const std::string& id) {
    const auto model = get_model_info(id);
    options_.settings->update_settings([&](settings::AppSettings& settings) {
        settings::field::selected_model(settings) = id;
        settings::field::selected_stt_model_id(settings) = id;
        settings::field::selected_stt_provider_id(settings) =
            std::string(provider_id(model->engine_type));
    });
    log::info(kLogTarget, "Successfully auto-selected model: {}", id);
}

// Moves the selection from the built-in recogniser, or from nothing, to a user's model that can
// run; a selected user model is never replaced. If the mark lists A while A and B are ready, only
// B may be picked, because the user already passed over A. With no mark, either may be. Returns
// the new id, or nullopt when nothing changed.
std::optional<std::string> ModelManager::prefer_user_model() {
    const auto selected = get_model_info(settings::field::selected_model(*options_.settings));
    if (selected && !is_builtin_recogniser(*selected)) {
        return std::nullopt;
    }
    const auto choice = selected ? builtin_recogniser_choice() : std::optional<ModelIds>();
    auto chosen = pick_automatic_selection(
        false, [&](const ModelInfo& model) { return !choice || !choice->contains(model.id); });
    if (chosen) {
        store_automatic_selection(*chosen);
        // The mark described a choice that has just been replaced. Left behind, it would hold back
        // the same models the next time.
        if (choice) {
            record_builtin_recogniser_choice(false);
        }
    }
    return chosen;
}

// A selection that is in the catalogue is kept even if it isn't ready, except that the built-in
// recogniser may give way to a user's model. One that isn't in the catalogue is cleared, and then,
// as with an empty selection, a runnable model is picked, the built-in recogniser included.
void ModelManager::repair_selection() {
    const std::string selected = settings::field::selected_model(*options_.settings);
    if (!selected.empty()) {
        if (get_model_info(selected)) {
            (void)prefer_user_model();
            return;
        }
        log::info(kLogTarget,
                  "Selected model '{}' not found in available models, clearing selection",
                  selected);
        options_.settings->update_settings([&](settings::AppSettings& settings) {
            // Checks again inside the update, so that a selection changed since it was read above
            // is not wiped.
            if (settings::field::selected_model(settings) == selected) {
                settings::field::selected_model(settings).clear();
                settings::field::selected_stt_provider_id(settings).clear();
                settings::field::selected_stt_model_id(settings).clear();
            }
        });
    }
    if (const auto chosen = pick_automatic_selection(true)) {
        store_automatic_selection(*chosen);
    }
}

// Returns a copy, which stays valid after the lock is released even if a rescan drops the entry.
std::optional<ModelInfo> ModelManager::get_model_info(std::string_view model_id) const {
    std::lock_guard lock(catalogue_mutex_);
    const auto found = catalogue_.find(model_id);
    if (found == catalogue_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<ModelInfo> ModelManager::catalogue_copy() const {
    std::lock_guard lock(catalogue_mutex_);
    std::vector<ModelInfo> models;
    models.reserve(catalogue_.size());
    for (const auto& [id, model] : catalogue_) {
        models.push_back(model);
    }
    return models;
}

std::vector<ModelInfo> ModelManager::get_available_models() {
    update_download_status();
    return catalogue_copy();
}

// Replaces the custom models of the external drive with what is there now; without a path they are
// just dropped. The lock is held throughout, so no reader sees the catalogue between removal and
// discovery. Built-in and local models stay.
std::expected<void, std::string> ModelManager::rescan_external_custom_models(
    const std::optional<fs::path>& external_stt) {
    std::lock_guard lock(catalogue_mutex_);
    std::erase_if(catalogue_, [](const auto& entry) {
        return entry.second.is_custom &&
               entry.second.storage_location == ModelStorageLocation::External;
    });
    if (!external_stt) {
        return {};
    }
    return discover_custom_models(*external_stt, catalogue_, ModelStorageLocation::External);
}

void ModelManager::clear_downloading(std::string_view model_id) {
    std::lock_guard lock(catalogue_mutex_);
    if (auto found = catalogue_.find(model_id); found != catalogue_.end()) {
        found->second.is_downloading = false;
    }
}

void ModelManager::remove_cancel_flag(std::string_view model_id) {
    std::lock_guard lock(cancel_flags_->mutex);
    if (auto found = cancel_flags_->flags.find(model_id); found != cancel_flags_->flags.end()) {
        cancel_flags_->flags.erase(found);
    }
}

void ModelManager::remove_extracting_mark(std::string_view model_id) {
    std::lock_guard lock(extracting_->mutex);
    if (auto found = extracting_->ids.find(model_id); found != extracting_->ids.end()) {
        extracting_->ids.erase(found);
    }
}

// Only raises the flag; the download has to notice it and stop by itself. The flag's lock is
// released before the catalogue's is taken, so the two are not held together here. The downloading
// state is cleared and the status refreshed even when no flag was found.
void ModelManager::request_cancel(std::string_view model_id) {
    {
        std::lock_guard lock(cancel_flags_->mutex);
        if (auto found = cancel_flags_->flags.find(model_id); found != cancel_flags_->flags.end()) {
            // Relaxed order is enough for a flag that passes no other data between threads.
            found->second->store(true, std::memory_order_relaxed);
            log::info(kLogTarget, "Cancellation flag set for: {}", model_id);
        } else {
            log::warn(kLogTarget, "No active download found for: {}", model_id);
        }
    }
    clear_downloading(model_id);
    update_download_status();
}

// An event that can't be delivered is logged and dropped, so callers carry on without checking.
void ModelManager::emit(std::string_view event, const nlohmann::json& payload) {
    if (auto sent = options_.events->emit(event, payload); !sent) {
        log::debug(kLogTarget, "Event {} was not delivered: {}", event, sent.error());
    }
}

// The ordered type keeps the keys in the order they are set here.
nlohmann::ordered_json serialize_model_download_progress(const ModelDownloadProgress& progress) {
    nlohmann::ordered_json object;
    object["model_id"] = progress.model_id;
    object["downloaded"] = progress.downloaded;
    object["total"] = progress.total;
    object["percentage"] = progress.percentage;
    return object;
}

}  // namespace wim_dax::models
