/*
 * Holds the log target that the tray code passes to its log calls.
 */
#pragma once

#include <string_view>

namespace wim_dax::tray {

inline constexpr std::string_view kLogTarget = "wim_dax::tray";

}  // namespace wim_dax::tray
