#pragma once

#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "settings/settings_writer.h"

namespace wim_dax::test {

// Writes `settings_store.json` into `data_dir`: the default record with `change` applied.
inline void write_settings_store(const std::filesystem::path& data_dir,
                                 const std::function<void(nlohmann::json&)>& change) {
    auto value = settings::default_settings_json_value().value();
    change(value);
    std::filesystem::create_directories(data_dir);
    std::ofstream(data_dir / "settings_store.json") << nlohmann::json{{"settings", value}}.dump();
}

// Dictation by the offline recogniser (pocketsphinx behind the speech bridge) in US English,
// without cue sounds. Live noise suppression stays off: it adapts to whatever it heard before
// the voice, so a clip played after a start that a busy machine delayed reached the recogniser
// a little changed, and its words were now and then heard otherwise ("ten years").
inline void offline_dictation(nlohmann::json& s) {
    s["selected_model"] = "apple-speech-analyzer";
    s["selected_language"] = "en-US";
    s["audio_feedback"] = false;
    s["audio_enhancement_enabled"] = false;
}

}  // namespace wim_dax::test
