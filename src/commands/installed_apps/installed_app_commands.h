#pragma once

// What the pages learn about the machine: whether it is a laptop, the installed applications
// for the application pickers, and the icons of applications and files.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/command_dispatcher.h"

namespace wim_dax::commands::installed_apps {

struct InstalledApp {
    // The window class the front-application lookup reports (`StartupWMClass`), else the
    // desktop-file id, so that write rules written for one match the other.
    std::string bundle_id;
    std::string name;
};

// The shown desktop applications, one per bundle id (the first found wins), sorted by their
// lower-cased names byte by byte; equal names keep the order they were found in.
std::vector<InstalledApp> list_installed_apps();

// A data URL of the application's icon, 128 pixels on its longer side, kept in `app-icons/`
// of the data folder and read from there on later calls; none for a bundle id that is blank,
// holds anything but ASCII letters, digits, "-", "_" and ".", or names no application with an
// icon.
std::expected<std::optional<std::string>, std::string> get_app_icon(std::string_view bundle_id);

// A data URL of the icon the file manager shows for the item at `path`; none when nothing is
// there. Not cached.
std::optional<std::string> get_file_icon(std::string_view path);

// `is_laptop`, `list_installed_apps`, `get_app_icon` and `get_file_icon`.
std::expected<void, std::string> register_installed_app_commands(
    platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::commands::installed_apps
