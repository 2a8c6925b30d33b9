#pragma once

// Reading the text of picked files and of the files of a picked folder, within the fixed
// limits that keep a conversation's context small.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace wim_dax::convo {

inline constexpr std::uint64_t CONTEXT_FILE_MAX_BYTES = 100000;
inline constexpr std::size_t FOLDER_MAX_FILES = 50;
inline constexpr std::uint64_t FOLDER_MAX_TOTAL_BYTES = 500000;

struct FolderFile {
    std::string relative_path;
    std::string text;
};

// The whole text of one picked file: "File not found: {}", "Cannot read file metadata: {}",
// "File too large ({} bytes, max 100000)" or "Failed to read file (not valid UTF-8?): {}".
std::expected<std::string, std::string> read_context_file(const std::filesystem::path& path);

// The label of a picked file: its last component, or the whole path without one.
std::string context_file_label(const std::filesystem::path& path);

// Depth first, in listing order: the text files of the folder that pass the skip rules and the
// limits. Hidden entries, skipped extensions, unreadable, oversized and non-UTF-8 files are left
// out silently. Directory links are followed; a directory already walked is not walked again,
// so a cycle of links ends.
std::vector<FolderFile> collect_folder_files(const std::string& folder_text);

}  // namespace wim_dax::convo
