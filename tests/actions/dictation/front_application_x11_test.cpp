// The front application read from a private Xvfb. It runs no window manager, so the test sets
// the root's _NET_ACTIVE_WINDOW itself.

#include <unistd.h>

#include <gtest/gtest.h>

#include "actions/dictation/desktop_layers.h"
#include "actions/dictation/transcribe_action.h"
#include "dictation_fixture.h"
#include "platform/front_app/x11_front_app.h"
#include "settings/field/adaptive_selection_rewrite_enabled.h"
#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/write_rules.h"
#include "support/x11_session.h"

// Last: Xlib defines macros such as None and Bool.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace wim_dax::actions::dictation {
namespace {

using platform::front_app::X11FrontApp;

// Plays the part of the desktop through its own connection to the X server: it creates windows,
// gives them properties and names the active one, while the code under test reads all this back
// through another connection.
class FrontApplicationX11 : public wim_dax::test::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        // A skip in the base SetUp only marks the test and returns here, so without this check the
        // client would be opened with no server to talk to.
        if (IsSkipped()) {
            return;
        }
        auto client = wim_dax::test::XClient::open();
        ASSERT_TRUE(client) << client.error();
        client_ = std::move(*client);
        display_ = client_->display();
    }
    void TearDown() override {
        // The connection is closed while the server still runs, hence before the base TearDown.
        // The server then destroys the windows made over it, so no test has to.
        client_.reset();
        XvfbTest::TearDown();
    }

    // A window with that WM_CLASS (none when empty) and _NET_WM_PID.
    Window make_window(const char* instance, const char* window_class, std::optional<long> pid) {
        // The window is never mapped. Properties can be set on it all the same, and they are what
        // these tests rely on.
        const Window window =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
        // A null class leaves WM_CLASS out, and the instance name is then ignored.
        if (window_class != nullptr) {
            XClassHint hint{const_cast<char*>(instance), const_cast<char*>(window_class)};
            XSetClassHint(display_, window, &hint);
        }
        if (pid) {
            // Xlib takes data of format 32 as an array of long, even where a long has 64 bits, so
            // the value must not be narrowed to a 32-bit type.
            const long value = *pid;
            XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False),
                            XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&value), 1);
        }
        // Waits until the server has handled the requests. Merely sending them would let a reader
        // on another connection look too early.
        XSync(display_, False);
        return window;
    }
    void activate(Window window) {
        const long value = static_cast<long>(window);
        XChangeProperty(display_, DefaultRootWindow(display_),
                        XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(display_, False);
    }
    void remove_active_window() {
        XDeleteProperty(display_, DefaultRootWindow(display_),
                        XInternAtom(display_, "_NET_ACTIVE_WINDOW", False));
        XSync(display_, False);
    }

    std::unique_ptr<wim_dax::test::XClient> client_;
    Display* display_ = nullptr;
};

TEST_F(FrontApplicationX11, TheActiveWindowNamesTheApplication) {
    X11FrontApp x11;
    // This has to come before the first activate: the root does not have the property yet, which
    // is the same state remove_active_window restores at the end.
    EXPECT_EQ(x11.front_window().error(), "Null response while looking up frontmost app");

    activate(make_window("wimdaxprobe", "WimDaxProbe", 31337));
    auto front = x11.front_window();
    ASSERT_TRUE(front) << front.error();
    // Both the id and the name come from the class part of WM_CLASS; the instance part,
    // "wimdaxprobe", appears in neither.
    EXPECT_EQ(front->bundle_id, "WimDaxProbe");
    EXPECT_EQ(front->localized_name, "WimDaxProbe");
    EXPECT_EQ(front->pid, 31337);

    // A window with this process's own pid is reported under our own id and name, whatever its
    // class says.
    activate(make_window("ours", "Ours", ::getpid()));
    front = x11.front_window();
    ASSERT_TRUE(front) << front.error();
    EXPECT_EQ(front->bundle_id, "com.tavrolin.wimdax");
    EXPECT_EQ(front->localized_name, "Wim Dax");

    // With no WM_CLASS there is nothing to build an id from, and the pid alone is not enough. The
    // error differs from the one for no active window.
    activate(make_window("", nullptr, 5));
    EXPECT_EQ(x11.front_window().error(),
              "Frontmost app lookup returned an empty bundle identifier");

    remove_active_window();
    EXPECT_EQ(x11.front_window().error(), "Null response while looking up frontmost app");
}

TEST_F(FrontApplicationX11, ADictationIntoTheWindowGetsItsWriteRule) {
    test::DictationHarness harness;
    // Swaps the fake for the front application that reads the X server; the rest of the harness
    // stays. It must happen before the action starts.
    harness.app->front_app = std::make_shared<DesktopFrontApplication>();
    settings::WriteRule rule;
    rule.id = "probe";
    rule.name = "Probe";
    rule.enabled = true;
    // Written in lower case on purpose of the check below: the rule still matches the class
    // "WimDaxProbe", and the event reports the window's spelling, not the rule's.
    rule.matchers.bundle_ids = {"wimdaxprobe"};
    rule.overrides.paste_method = settings::PasteMethod::Direct;
    harness.change([&](auto& s) {
        settings::field::write_rules(s) = {rule};
        settings::field::app_aware_tone_enabled(s) = true;
        settings::field::adaptive_selection_rewrite_enabled(s) = false;
    });
    activate(make_window("wimdaxprobe", "WimDaxProbe", 4321));

    const TranscribeAction action(TranscribeAction::kDictation, false);
    action.start(*harness.app, "transcribe", "ctrl+space");
    const auto matched = harness.events->payloads("write-rule-matched");
    ASSERT_EQ(matched.size(), 1u);
    EXPECT_EQ(matched[0]["rule_id"], "probe");
    EXPECT_EQ(matched[0]["matched_bundle_id"], "WimDaxProbe");
    EXPECT_EQ(harness.app->front_app->frontmost_app_pid(), 4321);
}

// A plain test without the fixture, since it needs a display that cannot be opened and no server
// at all.
TEST(FrontApplication, WithoutADisplayTheLookupSaysWhy) {
    const char* saved = std::getenv("DISPLAY");
    // The text is copied because the pointer from getenv may no longer hold it after setenv. The
    // pointer itself is used later only to tell an unset variable from an empty one.
    const std::string kept = saved != nullptr ? saved : "";
    ::setenv("DISPLAY", ":9999", 1);
    X11FrontApp x11;
    const auto front = x11.front_window();
    // The environment is put back before any assertion. A failing ASSERT leaves the function at
    // once, and later tests in this process would then look for display :9999.
    if (saved != nullptr) {
        ::setenv("DISPLAY", kept.c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
    ASSERT_FALSE(front);
    EXPECT_TRUE(
        front.error().starts_with("The front application cannot be read: Could not "
                                  "open the X display ':9999'"))
        << front.error();
}

}  // namespace
}  // namespace wim_dax::actions::dictation
