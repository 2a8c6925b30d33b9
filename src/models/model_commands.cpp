#include "models/model_commands.h"

#include <algorithm>

#include "models/model_deletion.h"
#include "models/stt_selection.h"
#include "models/transcription_control.h"
#include "platform/log/log.h"
#include "settings/field/selected_model.h"

namespace wim_dax::models {
namespace {

constexpr std::string_view kLogTarget = "model_manager";

}  // namespace

std::expected<void, std::string> download_model(std::shared_ptr<ModelManager> manager,
                                                std::string model_id) {
    return run_model_platform_command<void>(
        "download-model", [manager = std::move(manager), id = std::move(model_id)] {
            return manager->download_model(id);
        });
}

std::expected<void, std::string> cancel_download(ModelManager& manager, std::string_view model_id) {
    log::debug(kLogTarget, "ModelManager: cancel_download called for: {}", model_id);
    manager.request_cancel(model_id);
    if (auto sent = manager.events().emit("model-download-cancelled", model_id); !sent) {
        log::debug(kLogTarget, "Event model-download-cancelled was not delivered: {}",
                   sent.error());
    }
    log::info(kLogTarget, "Download cancellation initiated for: {}", model_id);
    return {};
}

std::expected<std::vector<ModelInfo>, std::string> get_available_models(
    std::shared_ptr<ModelManager> manager) {
    return run_model_platform_command<std::vector<ModelInfo>>(
        "get-available-models",
        [manager = std::move(manager)]() -> std::expected<std::vector<ModelInfo>, std::string> {
            return manager->get_available_models();
        });
}

std::expected<std::optional<ModelInfo>, std::string> get_model_info(
    std::shared_ptr<ModelManager> manager, std::string model_id) {
    return run_model_platform_command<std::optional<ModelInfo>>(
        "get-model-info",
        [manager = std::move(manager),
         id = std::move(model_id)]() -> std::expected<std::optional<ModelInfo>, std::string> {
            return manager->get_model_info(id);
        });
}

std::expected<void, std::string> set_active_model(const ModelServices& services,
                                                  std::string model_id) {
    return run_model_platform_command<void>(
        "set-active-model",
        [services, id = std::move(model_id)] { return select_stt_model(services, id); });
}

std::expected<void, std::string> set_stt_platform_selection(const ModelServices& services,
                                                            std::string provider_id,
                                                            std::string model_id) {
    return run_model_platform_command<void>(
        "set-stt-platform-selection",
        [services, provider = std::move(provider_id), id = std::move(model_id)] {
            return download_and_select_stt_model(services, provider, id);
        });
}

std::expected<void, std::string> delete_model(const ModelServices& services, std::string model_id) {
    return run_model_platform_command<void>("delete-model", [services, id = std::move(model_id)] {
        return delete_model_with_fallback(services, id);
    });
}

std::expected<bool, std::string> has_any_models_available(ModelManager& manager) {
    const auto models = manager.get_available_models();
    return std::ranges::any_of(
        models, [&](const ModelInfo& model) { return is_stt_model_ready(model, manager); });
}

std::expected<bool, std::string> has_any_models_or_downloads(ModelManager& manager) {
    return has_any_models_available(manager);
}

std::expected<bool, std::string> is_model_loading(const TranscriptionControl& transcription) {
    return !transcription.get_current_model().has_value();
}

std::expected<std::optional<std::string>, std::string> get_transcription_model_status(
    const TranscriptionControl& transcription) {
    return transcription.get_current_model();
}

std::expected<std::string, std::string> get_current_model(settings::SettingsService& settings) {
    return settings::field::selected_model(settings);
}

nlohmann::ordered_json model_list_json(const std::vector<ModelInfo>& models) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& model : models) {
        list.push_back(serialize_model_info(model));
    }
    return list;
}

nlohmann::ordered_json optional_model_json(const std::optional<ModelInfo>& model) {
    return model ? serialize_model_info(*model) : nlohmann::ordered_json(nullptr);
}

}  // namespace wim_dax::models
