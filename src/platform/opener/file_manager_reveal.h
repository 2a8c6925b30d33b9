#pragma once

// Asking the desktop's file manager, over the session bus, to show a file with it selected.

#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::opener {

inline constexpr const char* kFileManagerBusName = "org.freedesktop.FileManager1";

// Fails when no session bus is reachable, no program owns the file manager's name, or the call
// is refused.
std::expected<void, std::string> show_in_file_manager(const std::filesystem::path& path);

}  // namespace wim_dax::opener
