#pragma once

// The built-in creative audio models as the speech settings need them: which are installed
// (their files are present below the creative-audio folder), runnable and selected.

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/app_settings.h"

namespace wim_dax::commands::speech_settings {

struct CreativeAudioModelDescriptor {
    std::string id;
    std::string label;
    bool installed = false;
    bool runnable = false;  // installed and ready to run
    bool selected = false;
};

struct CreativeAudioModelCatalog {
    std::string install_root;
    std::vector<CreativeAudioModelDescriptor> models;
};

// The catalogue under the creative-audio models folder, marked with the settings' selection.
std::expected<CreativeAudioModelCatalog, std::string> build_creative_audio_model_catalog(
    const settings::AppSettings& settings);

// "Unknown creative audio model: <id>" for an id the catalogue lacks.
std::expected<CreativeAudioModelDescriptor, std::string> find_creative_audio_model(
    const settings::AppSettings& settings, const std::string& id);

nlohmann::ordered_json to_json(const CreativeAudioModelCatalog& catalog);

}  // namespace wim_dax::commands::speech_settings
