#pragma once

// Outputs written directly as whole files: created, or replaced from the start.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wim_dax::file_transcription {

// Fails with the system's description, e.g. "No such file or directory (os error 2)".
std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                  std::string_view content);

}  // namespace wim_dax::file_transcription
