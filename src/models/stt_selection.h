#pragma once

// Making a recognition model the one dictation uses: load it, then store the selection, then
// announce it. Also the readiness test and the two row rules the overview shares.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/model_info.h"
#include "models/model_services.h"
#include "settings/settings_types.h"

namespace wim_dax::models {

class ModelManager;

// Usable without a download: Apple Speech while the system recogniser runs; any other engine
// when downloaded, or a sidecar engine entry without a download address.
bool is_stt_model_ready(const ModelInfo& model, const ModelManager& manager);

// The system's offline recogniser, which needs no download.
bool is_builtin_recogniser(const ModelInfo& model);

// The first of `models` that is `eligible`, a model of the user's before the built-in
// recogniser (which only `builtin_allowed` lets in): it is the choice of last resort.
std::optional<ModelInfo> preferred_model(const std::vector<ModelInfo>& models,
                                         const std::function<bool(const ModelInfo&)>& eligible,
                                         bool builtin_allowed = true);

// The catalogue id a collection repository name stands for ("faster-whisper-small.en" ...).
std::optional<std::string> stt_collection_alias(std::string_view name);

// "stt_qwen" for the Qwen3 ASR models of the mlx-audio engine, else `engine_provider`.
std::string stt_provider_for_model(const ModelInfo& model, std::string_view engine_provider);

// `selected_model`, `selected_stt_model_id` and `selected_stt_provider_id` for the model.
void apply_stt_selection_to_settings(settings::AppSettings& settings, const ModelInfo& model);

// Selects a catalogue model that is ready; nothing is downloaded.
std::expected<void, std::string> select_stt_model(const ModelServices& services,
                                                  std::string_view model_id);

// Selects the model an overview row names, downloading it first when it is not ready.
std::expected<void, std::string> download_and_select_stt_model(const ModelServices& services,
                                                               std::string_view provider_id,
                                                               std::string_view model_id);

}  // namespace wim_dax::models
