#pragma once

// A download is written into a fresh folder beside its install folder and takes the install
// folder's place only once it is whole, so a failure never costs the copy already installed.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "settings/settings_types.h"

namespace wim_dax::tts::install {

// ".staging-<install folder name>-<uuid>" beside the install folder; "tts-model" stands for a
// name that is not plain text. Creates nothing.
std::filesystem::path staging_dir_for(const std::filesystem::path& install_dir);

// Removes the old install folder, then renames the staging folder into its place.
// `clear_failure` has two places (the label, the error); the rename's failure reads "Failed to
// install {label} ({staging} -> {install}): {error}".
std::expected<void, std::string> replace_install_dir(const std::filesystem::path& staging,
                                                     const std::filesystem::path& install_dir,
                                                     std::string_view label,
                                                     std::string_view clear_failure);

// Best effort: a staging folder that can no longer become an install.
void discard_staging_dir(const std::filesystem::path& staging);

// Whether `name` is one staging_dir_for gives: ".staging-", a name, "-" and a UUID.
bool is_staging_dir_name(std::string_view name);

// Removes the staging folders that a download ended by a kill left in the speech model
// folders. Only folders (never links or files) whose name is_staging_dir_name are touched. For
// the start, before any download can run.
void clear_stale_staging_dirs(const settings::AppSettings& settings);

}  // namespace wim_dax::tts::install
