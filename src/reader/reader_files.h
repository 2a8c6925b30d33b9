#pragma once

// The small file checks and reads the Reader's stores share.

#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::reader {

// An existing regular file, links followed; a path whose status cannot be read is none.
bool names_regular_file(const std::filesystem::path& path);

// The whole file, or the system's description of why it cannot be read.
std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& path);

}  // namespace wim_dax::reader
