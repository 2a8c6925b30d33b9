#pragma once

// Audio files a renderer hands to its caller, in the process's temporary folder.

#include <filesystem>
#include <string_view>

namespace wim_dax::tts {

// `<TMPDIR or the system's temporary folder>/<prefix>-<uuid>.<extension>`; nothing is created.
std::filesystem::path temp_audio_path(std::string_view prefix, std::string_view extension);

// `<the same folder>/<prefix>-<uuid>`, the private folder a renderer's child works in; nothing
// is created.
std::filesystem::path temp_work_dir_path(std::string_view prefix);

}  // namespace wim_dax::tts
