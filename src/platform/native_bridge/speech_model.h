#pragma once

// Where the offline recogniser's US English model lies and whether it is complete.

#include <filesystem>
#include <optional>

namespace wim_dax::platform::native_bridge {

struct SpeechModel {
    std::filesystem::path acoustic_model;  // the folder of the hidden Markov models
    std::filesystem::path language_model;
    std::filesystem::path dictionary;
};

// The folder named by WIM_DAX_POCKETSPHINX_MODEL_DIR, else the packaged US English model.
std::filesystem::path speech_model_dir();

// The model's three parts when all of them are present in `dir`.
std::optional<SpeechModel> find_speech_model(const std::filesystem::path& dir);

}  // namespace wim_dax::platform::native_bridge
