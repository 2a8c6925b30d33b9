#pragma once

// The applications the desktop offers: the XDG desktop entries of `$XDG_DATA_HOME` and then of
// each folder of `$XDG_DATA_DIRS` (their `applications/` folders, searched in that order), as
// the menus of the desktop list them.

#include <filesystem>
#include <string>
#include <vector>

namespace wim_dax::desktop_apps {

struct DesktopEntry {
    // The desktop-file id without ".desktop": the path below `applications/` with "/" as "-".
    std::string id;
    std::string name;              // `Name`; empty when the entry has none
    std::string startup_wm_class;  // `StartupWMClass`; empty when absent
    std::string icon;              // `Icon`: a path or a name in the icon themes; may be empty
    std::filesystem::path file;
};

// `$XDG_DATA_HOME` (default `~/.local/share`), then `$XDG_DATA_DIRS` (default
// `/usr/local/share:/usr/share`), read from the environment at each call.
std::vector<std::filesystem::path> data_dirs();

// The entries of type Application that are neither `NoDisplay` nor `Hidden`. The first file of
// an id wins, also when it is hidden (which is how a user takes an entry away); within a folder
// files come in path order. Files that cannot be read are left out.
std::vector<DesktopEntry> list_desktop_entries();

}  // namespace wim_dax::desktop_apps
