#pragma once

// The front application as the X server knows it (EWMH): the window named by the root's
// _NET_ACTIVE_WINDOW, its WM_CLASS and its _NET_WM_PID, read on a connection of its own.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/front_app/front_app.h"

namespace wim_dax::platform::front_app {

class X11FrontApp final : public FrontApp {
public:
    X11FrontApp();
    ~X11FrontApp() override;
    X11FrontApp(const X11FrontApp&) = delete;
    X11FrontApp& operator=(const X11FrontApp&) = delete;

    // Opens the display on first use and again after a lost connection.
    std::expected<FrontWindow, std::string> front_window() override;

    // The _NET_WM_PID of the first top-level window whose WM_CLASS class is `window_class`
    // (in the window manager's client list, else among the root's children): none when no
    // window has that class, 0 when the window names no process.
    std::expected<std::optional<pid_t>, std::string> pid_of_class(
        std::string_view window_class) override;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace wim_dax::platform::front_app
