#pragma once

// The recognition-model commands of the pages, as plain functions for the dispatcher. The heavy
// ones run their work on a new named thread per call.

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "models/model_manager.h"
#include "models/model_services.h"
#include "platform/threads/thread.h"

namespace wim_dax::models {

inline constexpr std::size_t kModelCommandStackSize = 64 * 1024 * 1024;
inline constexpr std::string_view kCommandThreadStopped =
    "Model platform command thread stopped before returning data.";

// Runs `work` on a detached thread named `thread_name` with a 64 MiB stack and waits for its
// answer. Work that ends by an exception answers kCommandThreadStopped.
template <typename T>
std::expected<T, std::string> run_model_platform_command(
    std::string thread_name, std::function<std::expected<T, std::string>()> work) {
    auto answer = std::make_shared<std::promise<std::expected<T, std::string>>>();
    auto result = answer->get_future();
    // Detached: the caller waits for its answer; the work holds its captures by value.
    auto started = threads::spawn_detached(
        {.name = std::move(thread_name), .stack_size = kModelCommandStackSize},
        [answer = std::move(answer), work = std::move(work)]() mutable {
            auto value = work();
            answer->set_value(std::move(value));
        });
    if (!started) {
        return std::unexpected(
            fmt::format("Failed to start model platform command thread: {}", started.error()));
    }
    try {
        return result.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string(kCommandThreadStopped));
    }
}

// `download_model`: null on success, also when the download was cancelled.
std::expected<void, std::string> download_model(std::shared_ptr<ModelManager> manager,
                                                std::string model_id);

// `cancel_download`: always null.
std::expected<void, std::string> cancel_download(ModelManager& manager, std::string_view model_id);

// `get_available_models`: every entry with a fresh download state.
std::expected<std::vector<ModelInfo>, std::string> get_available_models(
    std::shared_ptr<ModelManager> manager);

// `get_model_info`: the entry, or none for an unknown id.
std::expected<std::optional<ModelInfo>, std::string> get_model_info(
    std::shared_ptr<ModelManager> manager, std::string model_id);

// `set_active_model`: null once the model is loaded, selected and announced.
std::expected<void, std::string> set_active_model(const ModelServices& services,
                                                  std::string model_id);

// `set_stt_platform_selection`: the model of an overview row, downloaded first when needed.
std::expected<void, std::string> set_stt_platform_selection(const ModelServices& services,
                                                            std::string provider_id,
                                                            std::string model_id);

// `delete_model`: the files go; a selected model is replaced by the best other ready one.
std::expected<void, std::string> delete_model(const ModelServices& services, std::string model_id);

// The status commands.
std::expected<bool, std::string> has_any_models_available(ModelManager& manager);
std::expected<bool, std::string> has_any_models_or_downloads(ModelManager& manager);
std::expected<bool, std::string> is_model_loading(const TranscriptionControl& transcription);
std::expected<std::optional<std::string>, std::string> get_transcription_model_status(
    const TranscriptionControl& transcription);
std::expected<std::string, std::string> get_current_model(settings::SettingsService& settings);

// The JSON answers of the two listing commands.
nlohmann::ordered_json model_list_json(const std::vector<ModelInfo>& models);
nlohmann::ordered_json optional_model_json(const std::optional<ModelInfo>& model);

}  // namespace wim_dax::models
