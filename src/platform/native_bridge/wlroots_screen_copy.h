#pragma once

// The screen of a wlroots compositor (sway, Hyprland, river...), which lets no client read
// other windows' pixels but offers its screen copy protocol: grim reads every output through it.

#include <expected>
#include <string>
#include <string_view>

#include "platform/screen_capture/screen_capture_bridge.h"

namespace wim_dax::platform::session {
struct Session;
}

namespace wim_dax::platform::native_bridge {

// The route's name in the log and diagnostics.
inline constexpr std::string_view kWlrootsScreenCopyRoute = "wlr-screencopy (grim)";

// A Wayland session of the wlroots family with grim on PATH.
bool wlroots_screen_copy_available();

// Why this session offers no way to read the screen: on a wlroots desktop without grim, that
// grim is missing.
std::string screen_unavailable_reason();
std::string screen_unavailable_reason(const session::Session& session, bool grim_installed);

// All outputs as one packed BGRA picture.
std::expected<screen_capture::ScreenBitmap, std::string> copy_wlroots_screen();

// A binary PPM (P6, 8 bits per channel) as packed BGRA.
std::expected<screen_capture::ScreenBitmap, std::string> bitmap_from_ppm(std::string_view ppm);

}  // namespace wim_dax::platform::native_bridge
