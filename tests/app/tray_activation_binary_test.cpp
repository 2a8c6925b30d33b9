// Clicks on the tray icon of the running program where the host sends the item's own methods
// and draws no menu, as swaybar does: Activate and SecondaryActivate on the registered item
// bring up the hidden main window, and ContextMenu pops up the tray's menu at the pointer.
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictation_desktop.h"
#include "support/eventually.h"
#include "support/process.h"
#include "support/x11_session.h"

// Last: Xlib defines macros such as None and Bool that clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

// Where the mapped popup menu is on the screen; none while no menu is up.
std::optional<std::pair<int, int>> menu_position(test::XClient& client) {
    ::Display* display = client.display();
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom popup = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    Window root = 0, parent = 0;
    Window* windows = nullptr;
    unsigned count = 0;
    std::optional<std::pair<int, int>> at;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &windows, &count))
        return at;
    for (unsigned i = 0; i < count && !at; ++i) {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, windows[i], type, 0, 1, False, XA_ATOM, &actual, &format,
                           &items, &left, &data);
        const bool menu = data && items == 1 && *reinterpret_cast<Atom*>(data) == popup;
        if (data)
            XFree(data);
        XWindowAttributes attributes{};
        if (menu && client.viewable(windows[i]) &&
            XGetWindowAttributes(display, windows[i], &attributes))
            at = std::pair{attributes.x, attributes.y};
    }
    if (windows)
        XFree(windows);
    return at;
}

class TrayActivation : public test::DictationDesktopTest {
protected:
    void TearDown() override {
        screen_.reset();  // before its X server goes
        DictationDesktopTest::TearDown();
    }

    // Starts the program hidden to the tray and waits for its item on a host of its own, whose
    // first item is then this program's.
    void start_hidden() {
        tray_host_.reset();
        auto host = test::StatusNotifierWatcher::start();
        ASSERT_TRUE(host) << host.error();
        tray_host_ = std::move(*host);
        launch_app({});
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
        ASSERT_TRUE(tray_host_->item_registered(60s)) << app_->output();
        if (!screen_) {
            auto client = test::XClient::open();  // once the fixture's X server runs
            ASSERT_TRUE(client) << client.error();
            screen_ = std::move(*client);
        }
    }

    // Calls a method of org.kde.StatusNotifierItem on the registered item, as a host does.
    test::ProcessResult call_item(const std::string& method, int x = 0, int y = 0) {
        const auto [sender, path] = tray_host_->first_item();
        return test::run_process({"gdbus", "call", "--session", "--dest", sender, "--object-path",
                                  path, "--method", "org.kde.StatusNotifierItem." + method,
                                  std::to_string(x), std::to_string(y)});
    }

    void stop() {
        app_->send_signal(SIGTERM);
        EXPECT_EQ(app_->wait(test::kQuitWait), 0) << app_->output();
        app_.reset();
    }

    // Whether the window manager shows the main window.
    bool window_shown() const {
        const auto window = screen_->find_client_window("Wim Dax");
        return window && screen_->viewable(window);
    }

    std::unique_ptr<test::XClient> screen_;
};

TEST_F(TrayActivation, ALeftOrMiddleClickShowsTheHiddenMainWindow) {
    for (const std::string method : {"Activate", "SecondaryActivate"}) {
        SCOPED_TRACE(method);
        start_hidden();
        EXPECT_FALSE(window_shown()) << "started hidden to the tray";
        const auto answer = call_item(method);
        EXPECT_EQ(answer.exit_code, 0) << "the item answers the host: " << answer.output;
        EXPECT_TRUE(test::eventually([&] { return window_shown(); }, 30s)) << app_->output();
        // The log line is written before the window shows, but reaches the test's reader of the
        // program's output on its own time.
        EXPECT_TRUE(app_->wait_for_output("Showing main window", 30s)) << app_->output();
        stop();
    }
}

// The menu's own items are the tray menu's, whose clicks the tray tests cover; keys typed into
// it here reached no window when the window manager gave the menu the keyboard late.
TEST_F(TrayActivation, ARightClickPopsUpTheTrayMenuAtThePointer) {
    start_hidden();
    ASSERT_EQ(test::run_process({"xdotool", "mousemove", "200", "150"}).exit_code, 0);
    const auto answer = call_item("ContextMenu", 200, 150);
    EXPECT_EQ(answer.exit_code, 0) << "the item answers the host: " << answer.output;
    std::optional<std::pair<int, int>> at;
    ASSERT_TRUE(test::eventually([&] { return (at = menu_position(*screen_)).has_value(); }, 30s))
        << app_->output();
    EXPECT_EQ(*at, (std::pair{200, 150})) << "the menu opens where the pointer is";
    EXPECT_FALSE(window_shown()) << "the menu alone, not the window";
    stop();
}

}  // namespace
}  // namespace wim_dax::app
