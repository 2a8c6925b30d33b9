#pragma once

// Which implementation serves the clipboard, the synthetic keys, the global shortcuts and the
// front application in a session. One function decides; the places that build the services
// follow it.

#include <string_view>

#include "platform/session/session.h"

namespace wim_dax::platform::session {

enum class ClipboardRoute {
    ProcessOnly,  // a clipboard of this process alone
    X11,          // the X11 CLIPBOARD (on Wayland it reaches X11 clients through Xwayland)
    WlrDataControl,
    ExtDataControl,
};

enum class KeyRoute {
    None,
    XTest,
    VirtualKeyboard,
    DesktopPortal,  // the portal's remote desktop, where the session bus has one
};

enum class ShortcutRoute {
    None,
    X11KeyGrabs,
    DesktopShortcuts,  // the desktop's own shortcuts run `wim_dax --start-transcription` and so on
};

enum class FrontAppRoute {
    None,
    X11ActiveWindow,
    WlrForeignToplevel,
    AccessibilityFocus,  // the application of the element that has the keyboard focus
};

struct Routes {
    ClipboardRoute clipboard = ClipboardRoute::ProcessOnly;
    KeyRoute keys = KeyRoute::None;
    ShortcutRoute shortcuts = ShortcutRoute::None;
    FrontAppRoute front_app = FrontAppRoute::None;
    bool operator==(const Routes&) const = default;
};

Routes choose_routes(const Session& session);

// This process's routes: those of `current_session()`.
const Routes& current_routes();

std::string_view route_name(ClipboardRoute route);
std::string_view route_name(KeyRoute route);
std::string_view route_name(ShortcutRoute route);
std::string_view route_name(FrontAppRoute route);

}  // namespace wim_dax::platform::session
