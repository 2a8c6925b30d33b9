#pragma once

// The screen of a Wayland desktop outside the wlroots family (GNOME, KDE...), which lets no
// client read other windows' pixels: the desktop portal's Screenshot takes the picture and saves
// it as a file, which is read and then removed.

#include <expected>
#include <string>
#include <string_view>

#include "platform/screen_capture/screen_capture_bridge.h"

namespace wim_dax::platform::native_bridge {

// The route's name in the log and diagnostics.
inline constexpr std::string_view kPortalScreenshotRoute = "desktop portal screenshot";

inline constexpr std::string_view kPortalScreenshotRefused =
    "The desktop gave Wim Dax no permission to take screenshots: allow it in the desktop's "
    "privacy settings.";

// A Wayland session outside the wlroots family whose desktop portal offers Screenshot.
bool portal_screenshot_available();

// The whole screen as one packed BGRA picture, taken without asking the user for an area.
std::expected<screen_capture::ScreenBitmap, std::string> take_portal_screenshot();

}  // namespace wim_dax::platform::native_bridge
