#pragma once

// The plain file reads of the story studio, with the system's error text.

#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::story_studio {

// The whole file; fails with the system's description, e.g. "No such file or directory (os
// error 2)".
std::expected<std::string, std::string> read_story_file(const std::filesystem::path& path);

// Whether the path names something whose metadata can be read (links followed).
bool story_path_exists(const std::filesystem::path& path);

}  // namespace wim_dax::story_studio
