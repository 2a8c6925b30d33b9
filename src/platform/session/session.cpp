#include "platform/session/session.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "platform/wayland/wayland_connection.h"

namespace wim_dax::platform::session {
namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string lower(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return lowered;
}

struct KnownDesktop {
    std::string_view entry;  // lower case, as XDG_CURRENT_DESKTOP may hold it
    std::string_view name;
    CompositorFamily family;
};

constexpr std::array<KnownDesktop, 13> kKnownDesktops = {{
    {"sway", "sway", CompositorFamily::Wlroots},
    {"hyprland", "Hyprland", CompositorFamily::Wlroots},
    {"river", "river", CompositorFamily::Wlroots},
    {"labwc", "labwc", CompositorFamily::Wlroots},
    {"wayfire", "wayfire", CompositorFamily::Wlroots},
    {"dwl", "dwl", CompositorFamily::Wlroots},
    {"gnome", "GNOME", CompositorFamily::Gnome},
    {"gnome-classic", "GNOME", CompositorFamily::Gnome},
    {"kde", "KDE", CompositorFamily::Kde},
    {"plasma", "KDE", CompositorFamily::Kde},
    // The compositors' own process names, for sessions that set no desktop name (weston's).
    {"gnome-shell", "GNOME", CompositorFamily::Gnome},
    {"kwin_wayland", "KDE", CompositorFamily::Kde},
    {"weston", "weston", CompositorFamily::Other},
}};

const KnownDesktop* known_desktop(std::string_view entry) {
    const auto known = std::ranges::find(kKnownDesktops, lower(entry), &KnownDesktop::entry);
    return known != kKnownDesktops.end() ? &*known : nullptr;
}

// The compositor as the environment names it: its own socket variables first, then the
// desktop names of XDG_CURRENT_DESKTOP ("ubuntu:GNOME"), the first known one winning.
std::pair<std::string, CompositorFamily> named_compositor(const SessionEnvironment& environment) {
    if (!environment.swaysock.empty())
        return {"sway", CompositorFamily::Wlroots};
    if (!environment.hyprland_instance_signature.empty())
        return {"Hyprland", CompositorFamily::Wlroots};
    std::string first;
    std::string_view desktops = environment.xdg_current_desktop;
    while (!desktops.empty()) {
        const auto colon = desktops.find(':');
        const std::string_view entry = desktops.substr(0, colon);
        desktops = colon == std::string_view::npos ? "" : desktops.substr(colon + 1);
        if (entry.empty())
            continue;
        if (const KnownDesktop* known = known_desktop(entry))
            return {std::string(known->name), known->family};
        if (first.empty())
            first = entry;
    }
    if (!first.empty())
        return {first, CompositorFamily::Other};
    return {"", CompositorFamily::Unknown};
}

WaylandProtocols protocols_of(const std::vector<std::string>& globals) {
    const auto offered = [&](std::string_view name) {
        return std::ranges::find(globals, name) != globals.end();
    };
    return {.wlr_data_control = offered("zwlr_data_control_manager_v1"),
            .ext_data_control = offered("ext_data_control_manager_v1"),
            .virtual_keyboard = offered("zwp_virtual_keyboard_manager_v1"),
            .wlr_foreign_toplevel = offered("zwlr_foreign_toplevel_manager_v1")};
}

}  // namespace

SessionEnvironment SessionEnvironment::from_process() {
    return {.session_type_override = variable("WIM_DAX_SESSION_TYPE"),
            .wayland_display = variable("WAYLAND_DISPLAY"),
            .display = variable("DISPLAY"),
            .xdg_session_type = variable("XDG_SESSION_TYPE"),
            .xdg_current_desktop = variable("XDG_CURRENT_DESKTOP"),
            .swaysock = variable("SWAYSOCK"),
            .hyprland_instance_signature = variable("HYPRLAND_INSTANCE_SIGNATURE")};
}

SessionKind session_kind(const SessionEnvironment& environment) {
    const auto x11 = environment.display.empty() ? SessionKind::None : SessionKind::X11;
    for (const auto& named : {environment.session_type_override, environment.xdg_session_type}) {
        const std::string type = lower(named);
        if (type == "wayland")
            return SessionKind::Wayland;
        if (type == "x11")
            return x11;
    }
    return environment.wayland_display.empty() ? x11 : SessionKind::Wayland;
}

Session detect_session(const SessionEnvironment& environment,
                       const std::optional<std::vector<std::string>>& globals,
                       std::string_view probe_error, std::string_view compositor_process) {
    Session session{.kind = session_kind(environment)};
    if (session.kind == SessionKind::None)
        return session;
    session.xwayland = session.kind == SessionKind::Wayland && !environment.display.empty();
    std::tie(session.compositor, session.family) = named_compositor(environment);
    if (session.kind != SessionKind::Wayland)
        return session;
    const KnownDesktop* process = known_desktop(compositor_process);
    if (process != nullptr && session.family == CompositorFamily::Unknown) {
        session.compositor = process->name;
        session.family = process->family;
    }
    if (!globals) {
        session.probe_error = probe_error;
        return session;
    }
    session.protocols = protocols_of(*globals);
    // Only wlroots compositors (and those that copy them) offer the zwlr_ protocols.
    const WaylandProtocols& offered = session.protocols;
    if (session.family == CompositorFamily::Unknown &&
        (offered.wlr_data_control || offered.wlr_foreign_toplevel))
        session.family = CompositorFamily::Wlroots;
    return session;
}

const Session& current_session() {
    static const Session session = [] {
        const auto environment = SessionEnvironment::from_process();
        if (environment.wayland_display.empty())
            return detect_session(environment, std::nullopt);
        auto probe = wayland::probe_compositor();
        if (!probe)
            return detect_session(environment, std::nullopt, probe.error());
        return detect_session(environment, probe->globals, {}, probe->process_name);
    }();
    return session;
}

// The names, in the order of each enumeration.
std::string_view session_kind_name(SessionKind kind) {
    constexpr std::string_view kNames[] = {"none", "x11", "wayland"};
    return kNames[static_cast<int>(kind)];
}

std::string_view compositor_family_name(CompositorFamily family) {
    constexpr std::string_view kNames[] = {"unknown", "wlroots", "gnome", "kde", "other"};
    return kNames[static_cast<int>(family)];
}

}  // namespace wim_dax::platform::session
