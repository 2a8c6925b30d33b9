#include "platform/session/routes.h"

namespace wim_dax::platform::session {
namespace {

ClipboardRoute clipboard_route(const Session& session) {
    if (session.protocols.ext_data_control)
        return ClipboardRoute::ExtDataControl;
    if (session.protocols.wlr_data_control)
        return ClipboardRoute::WlrDataControl;
    // Compositors that offer no data control still share the selection with Xwayland.
    if (session.xwayland)
        return ClipboardRoute::X11;
    return ClipboardRoute::ProcessOnly;
}

KeyRoute key_route(const Session& session) {
    if (session.protocols.virtual_keyboard)
        return KeyRoute::VirtualKeyboard;
    // XTest would reach Xwayland's clients alone, so it is not used on Wayland.
    return session.xwayland ? KeyRoute::DesktopPortal : KeyRoute::None;
}

FrontAppRoute front_app_route(const Session& session) {
    if (session.protocols.wlr_foreign_toplevel)
        return FrontAppRoute::WlrForeignToplevel;
    return FrontAppRoute::AccessibilityFocus;
}

}  // namespace

Routes choose_routes(const Session& session) {
    switch (session.kind) {
        case SessionKind::X11:
            return {ClipboardRoute::X11, KeyRoute::XTest, ShortcutRoute::X11KeyGrabs,
                    FrontAppRoute::X11ActiveWindow};
        case SessionKind::Wayland:
            // No Wayland compositor lets an application grab keys for the whole desktop.
            return {clipboard_route(session), key_route(session), ShortcutRoute::DesktopShortcuts,
                    front_app_route(session)};
        case SessionKind::None:
            break;
    }
    return {};
}

const Routes& current_routes() {
    static const Routes routes = choose_routes(current_session());
    return routes;
}

// The names, in the order of each enumeration.
std::string_view route_name(ClipboardRoute route) {
    constexpr std::string_view kNames[] = {"process-only", "x11-clipboard", "wlr-data-control",
                                           "ext-data-control"};
    return kNames[static_cast<int>(route)];
}

std::string_view route_name(KeyRoute route) {
    constexpr std::string_view kNames[] = {"none", "xtest", "virtual-keyboard", "desktop-portal"};
    return kNames[static_cast<int>(route)];
}

std::string_view route_name(ShortcutRoute route) {
    constexpr std::string_view kNames[] = {"none", "x11-key-grabs", "desktop-shortcuts"};
    return kNames[static_cast<int>(route)];
}

std::string_view route_name(FrontAppRoute route) {
    constexpr std::string_view kNames[] = {"none", "x11-active-window", "wlr-foreign-toplevel",
                                           "accessibility-focus"};
    return kNames[static_cast<int>(route)];
}

}  // namespace wim_dax::platform::session
