#pragma once

// What VibeVoice needs beyond its snapshot before it can speak: the speech runtime checkout with
// the bridge script, the checkout's interpreter and the bundled voice presets.

#include <expected>
#include <filesystem>
#include <string>

#include "settings/settings_types.h"

namespace wim_dax::tts {

struct VibeVoiceAssets {
    std::filesystem::path model_dir;
    std::filesystem::path python_path;
    std::filesystem::path bridge_script;
    std::filesystem::path voices_dir;
};

// The first missing piece decides the text.
std::expected<VibeVoiceAssets, std::string> vibevoice_requirements(
    const settings::AppSettings& settings);

}  // namespace wim_dax::tts
