#pragma once

// The front application as the X server knows it (EWMH): the window named by the root's
// _NET_ACTIVE_WINDOW, its WM_CLASS and its _NET_WM_PID, read on a connection of its own.

#include <sys/types.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::platform::front_app {

struct FrontWindow {
    std::string bundle_id;
    std::string localized_name;
    std::optional<pid_t> pid;
};

// A window of this process stands for the application itself.
inline constexpr std::string_view kOwnBundleId = "com.tavrolin.wimdax";
inline constexpr std::string_view kOwnAppName = "Wim Dax";
inline constexpr std::string_view kNullResponse = "Null response while looking up frontmost app";
inline constexpr std::string_view kEmptyBundleId =
    "Frontmost app lookup returned an empty bundle identifier";

class X11FrontApp {
public:
    X11FrontApp();
    ~X11FrontApp();
    X11FrontApp(const X11FrontApp&) = delete;
    X11FrontApp& operator=(const X11FrontApp&) = delete;

    // Opens the display on first use and again after a lost connection.
    std::expected<FrontWindow, std::string> front_window();

    // The _NET_WM_PID of the first top-level window whose WM_CLASS class is `window_class`
    // (in the window manager's client list, else among the root's children): none when no
    // window has that class, 0 when the window names no process.
    std::expected<std::optional<pid_t>, std::string> pid_of_class(std::string_view window_class);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace wim_dax::platform::front_app
