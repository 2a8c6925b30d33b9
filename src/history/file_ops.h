#pragma once

// File-system steps that must never replace or half-write a file.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/posix/system_error.h"

namespace wim_dax::history {

using posix::os_error_text;

// Moves `from` to `to` only when `to` does not exist (a hard link and an unlink where the file
// system cannot rename without replacing). Fails with the system's message, EEXIST included.
std::expected<void, int> rename_no_replace(const std::filesystem::path& from,
                                           const std::filesystem::path& to);

// Flushes a folder's entries to stable storage.
std::expected<void, std::string> sync_folder(const std::filesystem::path& folder);

}  // namespace wim_dax::history
