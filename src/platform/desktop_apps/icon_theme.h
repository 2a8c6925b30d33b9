#pragma once

// Icons of the desktop's icon themes, found as freedesktop.org's icon theme rules have it: a
// theme's `index.theme` lists its folders and their sizes, each folder may be spread
// over several base folders, and a theme falls back to the themes it inherits. Only files are
// read, so any thread may look, with or without a display.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wim_dax::desktop_apps {

// The file of the first of `names` that `theme`, the themes it inherits, GTK's own fallback
// themes (Adwaita, gnome) and hicolor have, in that order, from the folder nearest to `size`
// pixels; failing that, a file of one of those names directly in a base folder. `bases` are
// searched in their order (each holds themes as `<base>/<theme>/`).
std::optional<std::filesystem::path> find_theme_icon(std::span<const std::string> names, int size,
                                                     std::string_view theme,
                                                     std::span<const std::filesystem::path> bases);

}  // namespace wim_dax::desktop_apps
