#pragma once

// A private X server for tests: Xvfb started with -displayfd, DISPLAY pointing at it (and
// WAYLAND_DISPLAY cleared) while it lives; a connection that types with XTest on exact
// keycodes; and a focused window that records the keys it gets.

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/types.h>

struct _XDisplay;

namespace wim_dax::test {

class XvfbServer {
public:
    // Fails with the reason when Xvfb is missing or does not start in time. `screen` is Xvfb's
    // WIDTHxHEIGHTxDEPTH.
    static std::expected<std::unique_ptr<XvfbServer>, std::string> start(
        std::chrono::milliseconds timeout = std::chrono::seconds(60),
        const std::string& screen = "640x480x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }

    // Ends the server now, as a crashed X server would end.
    void kill();

private:
    XvfbServer(pid_t pid, std::string display);

    pid_t pid_ = -1;
    std::string display_;
    std::string saved_display_;
    std::string saved_wayland_;
    bool had_display_ = false;
    bool had_wayland_ = false;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// Where the window `window` (an X id as xwininfo takes it) stands on the screen, inside the
// frame a window manager puts around it; 0, 0 when xwininfo cannot say.
ScreenPoint window_origin(const std::string& window);

// A client connection of its own; a lost connection marks it lost instead of ending the test.
class XClient {
public:
    static std::expected<std::unique_ptr<XClient>, std::string> open();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    _XDisplay* display() const { return display_; }

    void press(unsigned keycode);
    void release(unsigned keycode);
    // Holds the key with exactly these core modifiers for this client, as another program's
    // global shortcut does.
    void grab_key(unsigned keycode, unsigned modifiers);
    // Presses the keys in order and releases them in reverse order.
    void chord(const std::vector<unsigned>& keycodes);
    // A new window of that WM_CLASS (none when null) named as the root's _NET_ACTIVE_WINDOW,
    // as a window manager names the window it activated.
    void activate_new_window(const char* window_class);

    // The window of the window manager's client list whose title is `title`; 0 when none.
    unsigned long find_client_window(const std::string& title);
    // Whether the window is mapped and on screen.
    bool viewable(unsigned long window);
    // Asks the window to close as its close button does (WM_DELETE_WINDOW).
    void request_close(unsigned long window);

private:
    explicit XClient(_XDisplay* display) : display_(display) {}
    _XDisplay* display_;
};

// A mapped window with the input focus that records the key presses delivered to it.
class FocusedWindow {
public:
    explicit FocusedWindow(XClient& client);
    ~FocusedWindow();

    // The keycodes of the presses that reached the window within `wait` from now.
    std::vector<unsigned> presses(std::chrono::milliseconds wait);

private:
    XClient& client_;
    unsigned long window_ = 0;
};

// A fixture that starts a private Xvfb for each test, and skips the test when it cannot.
class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fixture whose windows need more room sets it before SetUp.
    std::string screen_ = "640x480x24";
    std::unique_ptr<XvfbServer> server_;
};

}  // namespace wim_dax::test
