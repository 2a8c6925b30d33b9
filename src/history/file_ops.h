#pragma once

// File-system steps that must never replace or half-write a file.

#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::history {

// The operating system's message for an error number, e.g. "File exists (os error 17)".
std::string os_error_text(int error_number);

// Moves `from` to `to` only when `to` does not exist (a hard link and an unlink where the file
// system cannot rename without replacing). Fails with the system's message, EEXIST included.
std::expected<void, int> rename_no_replace(const std::filesystem::path& from,
                                           const std::filesystem::path& to);

// Flushes a folder's entries to stable storage.
std::expected<void, std::string> sync_folder(const std::filesystem::path& folder);

}  // namespace wim_dax::history
