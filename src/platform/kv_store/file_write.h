#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wim_dax::kv_store {

// Writes `content` to a temporary sibling, flushes it to disk, renames it over `path` and
// flushes the folder, so that a reader sees the old file or the new one, never a part of it,
// and a success is on disk.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content);

// Copies `path` to "<path>.<label>-<UTC time>" beside it and returns the copy's path.
std::expected<std::filesystem::path, std::string> keep_timestamped_copy(
    const std::filesystem::path& path, std::string_view label);

}  // namespace wim_dax::kv_store
