#pragma once

// Whether a model of the local speech runtime has its files in a folder, and where in the
// speech model store its folder lies.

#include <filesystem>
#include <optional>
#include <string_view>

#include "settings/settings_types.h"

namespace wim_dax::tts::catalog {

// The store folder joined with `folder` when its status can be read (links followed).
std::optional<std::filesystem::path> runtime_model_dir_in_store(
    const settings::AppSettings& settings, std::optional<std::string_view> folder);

// Supertonic 3 needs its nine files; any other model any entry in the folder. Every file-system
// error answers false.
bool runtime_model_files_present(std::string_view model_id, const std::filesystem::path& folder);

}  // namespace wim_dax::tts::catalog
