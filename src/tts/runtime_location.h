#pragma once

// Where the local speech runtime's checkout lies and which Python belongs to a folder. These
// only read the file system.

#include <filesystem>
#include <optional>

#include "settings/settings_types.h"

namespace wim_dax::tts {

// The checkout that the folder is or directly contains.
std::optional<std::filesystem::path> speech_runtime_checkout_in(const std::filesystem::path& dir);

// The `speech_runtime_path` setting, the installed runtime, then `<home>/Apps/Speech`.
std::optional<std::filesystem::path> find_speech_runtime_checkout(
    const settings::AppSettings& settings);

// Where the speech runtime archive is unpacked: `runtime/linux-x64` below the speech models
// folder, or below "./models/tts" when the data folder is unknown.
std::filesystem::path speech_runtime_dir();

// The first of the folder's interpreters that exists.
std::optional<std::filesystem::path> runtime_python_path(const std::filesystem::path& dir);

}  // namespace wim_dax::tts
