#pragma once

// What kind of desktop session this process runs in: X11 or Wayland, which compositor, and which
// of the protocols that text delivery and the front application need it offers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::platform::session {

enum class SessionKind { None, X11, Wayland };

// Compositors of one family offer the same protocols.
enum class CompositorFamily { Unknown, Wlroots, Gnome, Kde, Other };

// The session's variables, as the process environment has them.
struct SessionEnvironment {
    std::string session_type_override;  // WIM_DAX_SESSION_TYPE: "wayland" or "x11" decides
    std::string wayland_display;
    std::string display;
    std::string xdg_session_type;
    std::string xdg_current_desktop;
    std::string swaysock;
    std::string hyprland_instance_signature;

    static SessionEnvironment from_process();
};

// The Wayland globals that text delivery and the front application use.
struct WaylandProtocols {
    bool wlr_data_control = false;
    bool ext_data_control = false;
    bool virtual_keyboard = false;
    bool wlr_foreign_toplevel = false;
    bool operator==(const WaylandProtocols&) const = default;
};

struct Session {
    SessionKind kind = SessionKind::None;
    CompositorFamily family = CompositorFamily::Unknown;
    // The compositor or desktop by name ("sway", "GNOME"); empty when nothing tells it.
    std::string compositor;
    // An X server beside Wayland (Xwayland) that X11 clients use.
    bool xwayland = false;
    WaylandProtocols protocols;
    // Why the compositor's globals could not be listed; empty when they were (or no Wayland).
    std::string probe_error;
};

// The kind the override names, else the one XDG_SESSION_TYPE names ("wayland" or "x11"), else
// Wayland when WAYLAND_DISPLAY is set, else X11 when DISPLAY is. A kind of X11 needs DISPLAY.
SessionKind session_kind(const SessionEnvironment& environment);

// The session of an environment; `globals` are the interface names the compositor offers, none
// when they could not be listed (`probe_error` tells why). `compositor_process` is the name of
// the process behind the Wayland socket, which names a compositor the environment leaves unnamed.
Session detect_session(const SessionEnvironment& environment,
                       const std::optional<std::vector<std::string>>& globals,
                       std::string_view probe_error = {}, std::string_view compositor_process = {});

// This process's session, found once: the environment and, on Wayland, the compositor's globals.
const Session& current_session();

std::string_view session_kind_name(SessionKind kind);
std::string_view compositor_family_name(CompositorFamily family);

}  // namespace wim_dax::platform::session
