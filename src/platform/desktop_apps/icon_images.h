#pragma once

// Icons as PNG images, scaled so that their longer side is `size` pixels (SVG icons too).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::desktop_apps {

inline constexpr int kIconSize = 128;

// The icon a desktop entry's `Icon` names: an absolute path, or a name looked up in the
// hicolor icon folders of the data folders (GTK's own fallback theme after it) and in
// `/usr/share/pixmaps`. None when nothing is found or it cannot be read.
std::optional<std::string> named_icon_png(std::string_view icon, int size = kIconSize);

// The icon the file manager shows for what is at `path` (GIO's `standard::icon`); none when
// nothing is there or no icon is found.
std::optional<std::string> file_icon_png(const std::filesystem::path& path, int size = kIconSize);

// "data:image/png;base64," followed by the bytes in standard Base64.
std::string png_data_url(std::string_view png);

}  // namespace wim_dax::desktop_apps
