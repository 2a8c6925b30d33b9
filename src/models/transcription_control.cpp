#include "models/transcription_control.h"

#include <chrono>

#include "models/model_manager.h"
#include "platform/logging/log.h"

namespace wim_dax::models {
namespace {

constexpr std::string_view kLogTarget = "transcription";

nlohmann::json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

std::expected<std::expected<void, std::string>, std::string> run_model_load_task(
    TranscriptionControl& transcription, std::string_view model_id) {
    try {
        return transcription.load_model(model_id);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    } catch (...) {
        return std::unexpected(std::string("the load task ended abnormally"));
    }
}

ModelSlotTranscription::ModelSlotTranscription(std::shared_ptr<ModelManager> models,
                                               platform::EventSink& events)
    : models_(std::move(models)), events_(events) {}

std::optional<std::string> ModelSlotTranscription::get_current_model() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::expected<void, std::string> ModelSlotTranscription::load_model(std::string_view model_id) {
    const std::string id(model_id);
    emit_state("loading_started", id, std::nullopt, std::nullopt);
    const auto model = models_->get_model_info(id);
    if (!model) {
        const auto error = model_not_found_error(id);
        emit_state("loading_failed", id, std::nullopt, error);
        return std::unexpected(error);
    }
    {
        std::lock_guard lock(mutex_);
        current_ = id;
    }
    log::info(kLogTarget, "Model {} is selected for dictation", id);
    emit_state("loading_completed", id, model->name, std::nullopt);
    return {};
}

std::expected<void, std::string> ModelSlotTranscription::unload_model() {
    const auto started = std::chrono::steady_clock::now();
    log::debug(kLogTarget, "Starting to unload model");
    {
        std::lock_guard lock(mutex_);
        current_.reset();
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    log::debug(kLogTarget, "Model unloaded manually (took {}ms)", took.count());
    emit_state("unloaded", std::nullopt, std::nullopt, std::nullopt);
    return {};
}

void ModelSlotTranscription::emit_state(std::string_view event_type,
                                        const std::optional<std::string>& model_id,
                                        const std::optional<std::string>& model_name,
                                        const std::optional<std::string>& error) {
    nlohmann::ordered_json payload;
    payload["event_type"] = event_type;
    payload["model_id"] = optional_text(model_id);
    payload["model_name"] = optional_text(model_name);
    payload["error"] = optional_text(error);
    if (auto sent = events_.emit("model-state-changed", payload); !sent) {
        log::debug(kLogTarget, "Event model-state-changed was not delivered: {}", sent.error());
    }
}

}  // namespace wim_dax::models
