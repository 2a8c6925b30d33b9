#include "models/model_deletion.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "models/model_manager.h"
#include "models/stt_selection.h"
#include "models/transcription_control.h"
#include "platform/log/log.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/selected_stt_provider_id.h"
#include "settings/settings_copy.h"
#include "settings/settings_writer.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "model_manager";

// -1 when `a` goes first, 1 when `b` does, 0 when they cannot be told apart.
int compare_scores(float a, float b) {
    if (std::isnan(a) || std::isnan(b) || a == b) {
        return 0;
    }
    return a > b ? -1 : 1;
}

bool goes_first(const ModelInfo& a, const ModelInfo& b) {
    // The built-in recogniser is the fallback of last resort.
    if (is_builtin_recogniser(a) != is_builtin_recogniser(b)) {
        return is_builtin_recogniser(b);
    }
    if (a.is_recommended != b.is_recommended) {
        return a.is_recommended;
    }
    if (const int order = compare_scores(a.accuracy_score, b.accuracy_score); order != 0) {
        return order < 0;
    }
    if (const int order = compare_scores(a.speed_score, b.speed_score); order != 0) {
        return order < 0;
    }
    return a.id < b.id;
}

bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::expected<void, std::string> remove_path(const fs::path& path, bool folder) {
    std::error_code error;
    if (folder) {
        fs::remove_all(path, error);
    } else {
        fs::remove(path, error);
    }
    if (error) {
        return std::unexpected(error.message());
    }
    return {};
}

void emit_quietly(platform::EventSink& events, std::string_view name,
                  const nlohmann::json& payload) {
    if (auto sent = events.emit(name, payload); !sent) {
        log::debug(kLogTarget, "Event {} was not delivered: {}", name, sent.error());
    }
}

// Edits the record as it is now: a model load runs between choosing and writing, and a
// setting changed meanwhile must survive.
void write_selection(const ModelServices& services,
                     const std::function<void(settings::AppSettings&)>& change) {
    services.settings->update_settings(change);
    auto record = settings::settings_to_json_value(*settings::read_copy(*services.settings));
    emit_quietly(*services.events, "settings-changed",
                 record ? std::move(*record) : nlohmann::json(nullptr));
}

void clear_selection(settings::AppSettings& settings) {
    settings::field::selected_model(settings).clear();
    settings::field::selected_stt_provider_id(settings).clear();
    settings::field::selected_stt_model_id(settings).clear();
}

// A deletion that failed may already have unloaded the selected model: load it again.
void reload_selected_model(const ModelServices& services) {
    const auto settings = settings::read_copy(*services.settings);
    const std::string& id = !settings::field::selected_model(*settings).empty()
                                ? settings::field::selected_model(*settings)
                                : settings::field::selected_stt_model_id(*settings);
    if (id.empty()) {
        return;
    }
    auto loaded = run_model_load_task(*services.transcription, id);
    if (!loaded || !*loaded) {
        log::warn(kLogTarget, "Failed to reload STT model '{}' after a failed deletion: {}", id,
                  loaded ? loaded->error() : loaded.error());
    }
}

std::expected<void, std::string> fall_back(const ModelServices& services,
                                           std::string_view deleted_id) {
    std::vector<ModelInfo> candidates;
    for (auto& model : services.models->get_available_models()) {
        if (model.id != deleted_id && is_stt_model_ready(model, *services.models)) {
            candidates.push_back(std::move(model));
        }
    }
    const auto fallback = choose_fallback_model(candidates);
    if (!fallback) {
        write_selection(services, clear_selection);
        emit_quietly(*services.events, "active-model-changed", "");
        return {};
    }
    auto loaded = run_model_load_task(*services.transcription, fallback->id);
    if (!loaded || !*loaded) {
        write_selection(services, clear_selection);
        if (!loaded) {
            return std::unexpected(
                fmt::format("Deleted model '{}', but failed to join fallback STT load task: {}",
                            deleted_id, loaded.error()));
        }
        return std::unexpected(
            fmt::format("Deleted model '{}', but failed to load fallback STT model '{}': {}",
                        deleted_id, fallback->id, loaded->error()));
    }
    write_selection(services, [&](settings::AppSettings& settings) {
        apply_stt_selection_to_settings(settings, *fallback);
    });
    emit_quietly(*services.events, "active-model-changed", fallback->id);
    return {};
}

}  // namespace

std::optional<ModelInfo> choose_fallback_model(const std::vector<ModelInfo>& candidates) {
    const auto best = std::ranges::min_element(candidates, goes_first);
    if (best == candidates.end()) {
        return std::nullopt;
    }
    return *best;
}

std::expected<void, std::string> ModelManager::delete_model(std::string_view model_id) {
    log::debug(kLogTarget, "ModelManager: delete_model called for: {}", model_id);
    const auto model = get_model_info(model_id);
    if (!model) {
        return std::unexpected(model_not_found_error(model_id));
    }
    log::debug(kLogTarget, "ModelManager: Found model info: {}",
               serialize_model_info(*model).dump());
    auto model_path = models_dir_ / model->filename;
    auto partial_path = model_path;
    partial_path += ".partial";
    // A model that is listed because it lies on the connected drive is deleted there.
    if (!path_exists(model_path)) {
        if (const auto located = core::resolve_model_path(model_path)) {
            model_path = located->first;
        }
    }
    log::debug(kLogTarget, "ModelManager: Model path: \"{}\"", model_path.string());
    log::debug(kLogTarget, "ModelManager: Partial path: \"{}\"", partial_path.string());
    const bool sidecar = options_.stt_services->is_sidecar_model(model_id);
    bool removed = false;

    if (model->is_directory && sidecar) {
        auto deleted = options_.stt_services->delete_model_directory(model_id);
        if (!deleted) {
            return std::unexpected(deleted.error());
        }
        if (!*deleted) {
            return std::unexpected(std::string("No model files found to delete"));
        }
        removed = true;
    } else {
        std::error_code error;
        if (!model->is_directory && path_exists(model_path)) {
            log::info(kLogTarget, "Deleting model file at: \"{}\"", model_path.string());
            if (auto gone = remove_path(model_path, false); !gone) {
                return gone;
            }
            log::info(kLogTarget, "Model file deleted successfully");
            removed = true;
        } else if (model->is_directory && fs::is_directory(model_path, error)) {
            log::info(kLogTarget, "Deleting model directory at: \"{}\"", model_path.string());
            if (auto gone = remove_path(model_path, true); !gone) {
                return gone;
            }
            log::info(kLogTarget, "Model directory deleted successfully");
            removed = true;
        }
        if (!sidecar && path_exists(partial_path)) {
            log::info(kLogTarget, "Deleting partial file at: \"{}\"", partial_path.string());
            if (auto gone = remove_path(partial_path, false); !gone) {
                return gone;
            }
            log::info(kLogTarget, "Partial file deleted successfully");
            removed = true;
        }
        if (!removed) {
            return std::unexpected(std::string("No model files found to delete"));
        }
    }

    if (model->is_custom) {
        {
            std::lock_guard lock(catalogue_mutex_);
            catalogue_.erase(std::string(model_id));
        }
        log::debug(kLogTarget, "ModelManager: removed custom model from available models");
    } else {
        update_download_status();
        log::debug(kLogTarget, "ModelManager: download status updated");
    }
    emit("model-deleted", std::string(model_id));
    return {};
}

std::expected<void, std::string> delete_model_with_fallback(const ModelServices& services,
                                                            std::string_view model_id) {
    const auto settings = settings::read_copy(*services.settings);
    const bool active = model_id == settings::field::selected_model(*settings) ||
                        model_id == settings::field::selected_stt_model_id(*settings);
    if (active) {
        (void)services.transcription->unload_model();
    }
    if (auto deleted = services.models->delete_model(model_id); !deleted) {
        if (active) {
            reload_selected_model(services);
        }
        return deleted;
    }
    if (!active) {
        return {};
    }
    return fall_back(services, model_id);
}

}  // namespace wim_dax::models
