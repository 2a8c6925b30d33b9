#pragma once

// The Qwen3 native speech models built in, where an installed copy lies, and the voices they
// give: one per installed model.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/settings_types.h"
#include "tts/engine_voices.h"

namespace wim_dax::tts {

struct Qwen3NativeModel {
    std::string_view id;
    std::string_view label;
    std::string_view language;
    std::string_view repository;
};

const std::vector<Qwen3NativeModel>& qwen3_native_models();

// The model's pack folder, else a bundled or stored copy holding `config.json` and
// `speech_tokenizer`.
std::optional<std::filesystem::path> installed_qwen3_models(const settings::AppSettings& settings,
                                                            const Qwen3NativeModel& row);

// One voice per installed row, in table order.
std::vector<VoiceInfo> qwen3_native_model_catalog(const settings::AppSettings& settings);

}  // namespace wim_dax::tts
