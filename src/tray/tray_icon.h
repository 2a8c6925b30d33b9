#pragma once

// Which image the tray shows: the file of the state and appearance, then the fallbacks.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tray/tray_state.h"

namespace wim_dax::tray {

// Resource-relative paths, the chosen one first.
std::vector<std::string> tray_icon_candidates(TrayIconState state, bool light);

using ResourceResolver =
    std::function<std::expected<std::filesystem::path, std::string>(std::string_view relative)>;
using ImageLoader =
    std::function<std::expected<void, std::string>(const std::filesystem::path& path)>;

// The first candidate that resolves and loads, each failure logged; none when all fail.
std::optional<std::filesystem::path> resolve_tray_icon_image(const ResourceResolver& resolve,
                                                             const ImageLoader& load, bool light,
                                                             TrayIconState state);

}  // namespace wim_dax::tray
