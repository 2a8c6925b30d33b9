#pragma once

// Audio files a renderer hands to its caller, in the private temporary folder (the session's
// runtime folder where there is one), made for this user alone.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wim_dax::tts {

// `<the private temporary folder>/<prefix>-<uuid>.<extension>`; nothing is created.
std::filesystem::path temp_audio_path(std::string_view prefix, std::string_view extension);

// A new empty file at a temp_audio_path (mode 0600) for a child program to write into; the
// system's description when it cannot be made.
std::expected<std::filesystem::path, std::string> new_temp_audio_file(std::string_view prefix,
                                                                      std::string_view extension);

// A new folder `<the same folder>/<prefix>-<uuid>` (mode 0700), where a renderer's child works.
std::expected<std::filesystem::path, std::string> new_temp_work_dir(std::string_view prefix);

}  // namespace wim_dax::tts
