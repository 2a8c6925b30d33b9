#pragma once

// The screen of the X server named by DISPLAY: RandR monitors, the root window's pixels and
// libtesseract with one engine per recognition mode, made on first use.

#include <memory>

#include "platform/native_bridge/screen_source.h"

namespace wim_dax::platform::native_bridge {

inline constexpr std::uint32_t kCaptureSizeCap = 2200;

// Each call opens a connection of its own, so the caller's thread and the capture thread never
// share one. Permitted when an X11 display opens and the session is not Wayland, or on a wlroots
// compositor, whose screen copy grim reads.
std::shared_ptr<ScreenSource> make_x11_screen_source();

}  // namespace wim_dax::platform::native_bridge
