#pragma once

// The screen of the X server named by DISPLAY: RandR monitors, the root window's pixels and
// libtesseract with one engine per recognition mode, made on first use.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/native_bridge/screen_source.h"

namespace wim_dax::platform::native_bridge {

inline constexpr std::uint32_t kCaptureSizeCap = 2200;

// Each call opens a connection of its own, so the caller's thread and the capture thread never
// share one. Permitted when an X11 display opens and the session is not Wayland, or on a wlroots
// compositor, whose screen copy grim reads.
std::shared_ptr<ScreenSource> make_x11_screen_source();

// The route's name in the log and diagnostics.
inline constexpr std::string_view kX11ScreenRoute = "X11 root window";

// The route that source reads the screen through in this session; none where it may not read.
std::optional<std::string> screen_capture_route();

}  // namespace wim_dax::platform::native_bridge
