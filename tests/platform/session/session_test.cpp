// Which session the environment and the compositor's globals make, and which routes it takes.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/session/routes.h"
#include "platform/session/session.h"
#include "support/temp_home.h"

namespace wim_dax::platform::session {
namespace {

using Globals = std::optional<std::vector<std::string>>;

// Has the wlr data control, virtual keyboard and foreign toplevel managers, the three globals
// behind the clipboard, key and front app routes of kWlrootsRoutes.
const std::vector<std::string> kSwayGlobals = {"wl_compositor",
                                               "wl_seat",
                                               "zwlr_data_control_manager_v1",
                                               "zwp_virtual_keyboard_manager_v1",
                                               "zwlr_foreign_toplevel_manager_v1",
                                               "xdg_wm_base"};
// Offers none of those three managers, so a Wayland session with this list has to fall back to
// X11, the portal or accessibility.
const std::vector<std::string> kMutterGlobals = {"wl_compositor", "wl_seat", "xdg_wm_base",
                                                 "wl_data_device_manager"};
// Lists both data control managers, which lets a case show that the ext one is chosen although the
// wlr one is there too.
const std::vector<std::string> kNewerWlrootsGlobals = {
    "wl_seat", "ext_data_control_manager_v1", "zwlr_data_control_manager_v1",
    "zwp_virtual_keyboard_manager_v1", "zwlr_foreign_toplevel_manager_v1"};

// One row gives the two inputs of detection, then the session expected from them, then the routes
// expected from that session. Globals of nullopt mean that no list was obtained, which differs
// from a list lacking the wanted entries. An empty compositor means that nothing named it.
struct Case {
    const char* name;
    SessionEnvironment environment;
    Globals globals;
    SessionKind kind;
    CompositorFamily family;
    std::string compositor;
    Routes routes;
};

const Routes kX11Routes = {ClipboardRoute::X11, KeyRoute::XTest, ShortcutRoute::X11KeyGrabs,
                           FrontAppRoute::X11ActiveWindow};
const Routes kWlrootsRoutes = {ClipboardRoute::WlrDataControl, KeyRoute::VirtualKeyboard,
                               ShortcutRoute::DesktopShortcuts, FrontAppRoute::WlrForeignToplevel};

// The GNOME and KDE rows on Wayland share the same globals and differ in DISPLAY: with ":0" the
// clipboard goes through X11 and keys through the portal, without it they become ProcessOnly and
// None. Of a desktop list such as "ubuntu:GNOME" or "labwc:wlroots", the family comes from the
// part that is known, and the expected names are "GNOME" and "labwc". The niri row shows that
// routes follow the globals, not the family: Other still gets the wlroots routes.
const Case kCases[] = {
    {"NoDisplayAtAll", {}, std::nullopt, SessionKind::None, CompositorFamily::Unknown, "", {}},
    {"X11DesktopWithGnome",
     {.display = ":0", .xdg_session_type = "x11", .xdg_current_desktop = "ubuntu:GNOME"},
     std::nullopt,
     SessionKind::X11,
     CompositorFamily::Gnome,
     "GNOME",
     kX11Routes},
    {"SwayKnownBySocketAndGlobals",
     {.wayland_display = "wayland-1", .swaysock = "/run/user/1000/sway-ipc.sock"},
     kSwayGlobals,
     SessionKind::Wayland,
     CompositorFamily::Wlroots,
     "sway",
     kWlrootsRoutes},
    {"HyprlandKnownByItsSignature",
     {.wayland_display = "wayland-1", .hyprland_instance_signature = "abc"},
     kSwayGlobals,
     SessionKind::Wayland,
     CompositorFamily::Wlroots,
     "Hyprland",
     kWlrootsRoutes},
    {"UnnamedCompositorKnownByWlrootsGlobals",
     {.wayland_display = "wayland-0"},
     kSwayGlobals,
     SessionKind::Wayland,
     CompositorFamily::Wlroots,
     "",
     kWlrootsRoutes},
    {"StandardDataControlIsPreferred",
     {.wayland_display = "wayland-0", .xdg_current_desktop = "labwc:wlroots"},
     kNewerWlrootsGlobals,
     SessionKind::Wayland,
     CompositorFamily::Wlroots,
     "labwc",
     {ClipboardRoute::ExtDataControl, KeyRoute::VirtualKeyboard, ShortcutRoute::DesktopShortcuts,
      FrontAppRoute::WlrForeignToplevel}},
    {"GnomeOnWaylandKeepsX11RoutesForXwayland",
     {.wayland_display = "wayland-0",
      .display = ":0",
      .xdg_session_type = "wayland",
      .xdg_current_desktop = "GNOME"},
     kMutterGlobals,
     SessionKind::Wayland,
     CompositorFamily::Gnome,
     "GNOME",
     {ClipboardRoute::X11, KeyRoute::DesktopPortal, ShortcutRoute::DesktopShortcuts,
      FrontAppRoute::AccessibilityFocus}},
    {"KdeWithoutXwaylandHasNoKeyRoute",
     {.wayland_display = "wayland-0", .xdg_current_desktop = "KDE"},
     kMutterGlobals,
     SessionKind::Wayland,
     CompositorFamily::Kde,
     "KDE",
     {ClipboardRoute::ProcessOnly, KeyRoute::None, ShortcutRoute::DesktopShortcuts,
      FrontAppRoute::AccessibilityFocus}},
    {"UnknownDesktopNameIsKeptAsOther",
     {.wayland_display = "wayland-0", .xdg_current_desktop = "niri"},
     kSwayGlobals,
     SessionKind::Wayland,
     CompositorFamily::Other,
     "niri",
     kWlrootsRoutes},
    // A Wayland login whose compositor cannot be reached: only Xwayland is left.
    {"WaylandSessionTypeWithoutSocket",
     {.display = ":1", .xdg_session_type = "wayland", .xdg_current_desktop = "sway"},
     std::nullopt,
     SessionKind::Wayland,
     CompositorFamily::Wlroots,
     "sway",
     {ClipboardRoute::X11, KeyRoute::DesktopPortal, ShortcutRoute::DesktopShortcuts,
      FrontAppRoute::AccessibilityFocus}},
};

// The case by its name in test listings.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class SessionDetection : public testing::TestWithParam<Case> {};

// Routes are chosen from the detected session alone, so a wrong route with a correct kind, family
// and name points to the choice or to what the session carries of the globals.
TEST_P(SessionDetection, EnvironmentAndGlobalsChooseTheRoutes) {
    const Case& c = GetParam();
    const Session session = detect_session(c.environment, c.globals);
    EXPECT_EQ(session.kind, c.kind);
    EXPECT_EQ(session.family, c.family);
    EXPECT_EQ(session.compositor, c.compositor);
    EXPECT_EQ(choose_routes(session), c.routes);
}

// GoogleTest builds the test names from these strings, so each row's name must be unique and made
// of letters and digits only, without spaces.
INSTANTIATE_TEST_SUITE_P(Sessions, SessionDetection, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// weston's session sets no desktop name: the process behind the socket tells the compositor,
// while a name the environment gives still wins and an unknown process names nothing.
TEST(SessionDetectionProbe, TheSocketsProcessNamesACompositorTheEnvironmentLeavesUnnamed) {
    struct Case {
        const char* name;
        SessionEnvironment environment;
        const char* process;
        CompositorFamily family;
        const char* compositor;
    };
    // Process names are mapped to desktop names where one is known, so "gnome-shell" becomes
    // "GNOME" and "kwin_wayland" becomes "KDE". "weston" keeps its own name with family Other,
    // while "python3" must not be taken for a compositor.
    const Case cases[] = {
        {"weston", {.wayland_display = "wayland-1"}, "weston", CompositorFamily::Other, "weston"},
        {"GNOME Shell",
         {.wayland_display = "wayland-0"},
         "gnome-shell",
         CompositorFamily::Gnome,
         "GNOME"},
        {"KWin", {.wayland_display = "wayland-0"}, "kwin_wayland", CompositorFamily::Kde, "KDE"},
        {"the environment wins",
         {.wayland_display = "wayland-1", .xdg_current_desktop = "sway"},
         "weston",
         CompositorFamily::Wlroots,
         "sway"},
        {"an unknown process",
         {.wayland_display = "wayland-1"},
         "python3",
         CompositorFamily::Unknown,
         ""},
    };
    for (const Case& c : cases) {
        // All rows pass the same globals, which lack the wlroots managers, so a difference in
        // family can only come from the environment or the process name. The third argument is the
        // probe error, empty here.
        const Session session = detect_session(c.environment, kMutterGlobals, {}, c.process);
        EXPECT_EQ(session.family, c.family) << c.name;
        EXPECT_EQ(session.compositor, c.compositor) << c.name;
    }
}

// A Wayland display is set but no globals came back, so the reason must survive in the session.
// DISPLAY beside it marks Xwayland as present, and that is what keeps the X11 clipboard and the
// portal for keys available.
TEST(SessionDetectionProbe, AnUnlistedCompositorKeepsTheReasonAndNoWaylandRoute) {
    const Session session = detect_session({.wayland_display = "wayland-9", .display = ":0"},
                                           std::nullopt, "Could not connect.");
    EXPECT_EQ(session.probe_error, "Could not connect.");
    EXPECT_TRUE(session.xwayland);
    EXPECT_EQ(choose_routes(session).clipboard, ClipboardRoute::X11);
    EXPECT_EQ(choose_routes(session).keys, KeyRoute::DesktopPortal);
}

TEST(SessionKindOfTheProcess, TheOverrideThenTheSessionTypeThenTheDisplayDecide) {
    struct Case {
        const char* name;
        const char* override_type;
        const char* session_type;
        const char* wayland_display;
        bool wayland;
    };
    // A null entry means the variable is unset. "tty" names neither kind of session, so the
    // decision passes on to WAYLAND_DISPLAY; in the row above it, "wayland-0" is not consulted for
    // the override row because the override has already decided.
    const Case cases[] = {
        {"x11 session", nullptr, "x11", nullptr, false},
        {"wayland session", nullptr, "wayland", nullptr, true},
        {"override beats the session", "x11", "wayland", "wayland-0", false},
        {"override to wayland", "wayland", "x11", nullptr, true},
        {"tty session falls to the display", nullptr, "tty", "wayland-0", true},
        {"nothing set", nullptr, nullptr, nullptr, false},
    };
    test::TempHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Null has to remove the variable, not skip it, because the rows share one process
        // environment. Otherwise "wayland-0" from the tty row would still be set in the last row
        // and turn its expected false into true.
        const auto set = [&](const char* name, const char* value) {
            value ? home.set_env(name, value) : home.unset_env(name);
        };
        set("WIM_DAX_SESSION_TYPE", c.override_type);
        set("XDG_SESSION_TYPE", c.session_type);
        set("WAYLAND_DISPLAY", c.wayland_display);
        // Only Wayland or not is compared, so X11 and None both count as false. The loop does not
        // set DISPLAY, and the last row therefore does not depend on which of the two comes out.
        EXPECT_EQ(session_kind(SessionEnvironment::from_process()) == SessionKind::Wayland,
                  c.wayland);
    }
}

}  // namespace
}  // namespace wim_dax::platform::session
