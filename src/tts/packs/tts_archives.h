#pragma once

// The models mirror, the unpacking of speech archives and the path helpers of the model scans.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_types.h"

namespace wim_dax::tts {

// WIM_DAX_TTS_MODELS_BASE_URL (an empty value counts) or the default mirror, without its
// trailing slashes, then "/" and the name.
std::string tts_models_base_url(std::string_view name);

// Empties `destination`, then unpacks a ".tar.gz", ".tar.bz2" or ".zip" file into it. Links and
// entries that would land outside it stop the extraction; what came before stays.
std::expected<void, std::string> extract_tts_archive(const std::filesystem::path& archive,
                                                     const std::filesystem::path& destination);

// The entry name as the unpacking places it; "TTS archive contains unsafe path: {}" when it
// could leave the destination.
std::expected<std::filesystem::path, std::string> sanitize_tts_archive_path(std::string_view entry);

// Each path followed by its counterpart on the connected model drive, when that differs.
std::vector<std::filesystem::path> list_entries_of_dirs(
    const std::vector<std::filesystem::path>& paths);

// Where a prepackaged Qwen3 pack may lie, in the order to try them; none is checked.
std::vector<std::filesystem::path> resource_qwen3_pack_source(const settings::AppSettings& settings,
                                                              std::string_view name);

// A regular file (links followed) named "*.safetensors" or "*.npz" directly in the folder.
bool dir_has_weight_files(const std::filesystem::path& folder);

}  // namespace wim_dax::tts
