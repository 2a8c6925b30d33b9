// The recording overlay of the real set-up step on a private X server: what window managers
// act on, its place, and that it never takes the keyboard focus.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "actions/dictation/dictation_app.h"
#include "actions/dictation/headless_layers.h"
#include "actions/dictation/recording_overlay.h"
#include "app/overlay_setup.h"
#include "app/startup_tasks.h"
#include "audio_toolkit/recording/mic_level.h"
#include "gtk_test_desktop.h"
#include "manifest/app_manifest.h"
#include "overlay/overlay_dictation_windows.h"
#include "overlay/recording_overlay.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_window_host.h"
#include "platform/secrets/memory_secret_store.h"
#include "platform/shell/app.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"
#include "ui/asset_server.h"

// Last: Xlib defines macros such as None and Bool that clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace wim_dax::gtk {
namespace {

using namespace std::chrono_literals;

constexpr const char* kToken = testing_desktop::kPageToken;
// Without a pill element the optional chain yields undefined; comparing with true turns that into
// false, so the script gives a plain boolean that wait_for_script() can test.
constexpr const char* kPillShown =
    "document.getElementById('pill')?.classList.contains('shown') === true";
using testing_desktop::ServedPages;

// Registered while the program's statics are built, before a test runs. The pointer is not owned
// here, and `reason` has its final value only once the desktop's SetUp has run, so it is read in
// the fixture's SetUp and not earlier.
testing_desktop::Desktop* const g_desktop = &testing_desktop::register_desktop(false);

// Lets the dictation code post to the GTK loop through its own interface. It shares ownership of
// the loop, so a copy held by a DictationApp keeps the loop alive.
class LoopMainThread final : public actions::dictation::MainThread {
public:
    explicit LoopMainThread(std::shared_ptr<GtkEventLoop> loop) : loop_(std::move(loop)) {}
    std::expected<void, std::string> post(std::function<void()> task) override {
        return loop_->post(std::move(task));
    }

private:
    std::shared_ptr<GtkEventLoop> loop_;
};

// What a window manager reads of the overlay's X window.
struct OverlayProperties {
    // Stays false when the window has no WM_HINTS at all or does not set the input flag, so a
    // missing hint fails the test just as a wrong one does.
    bool input_hint_false = false;
    // Empty when the property is missing, which has to be told apart from 0: a user time of 0 is
    // what asks a window manager not to focus the window when it is mapped.
    std::optional<long> user_time;
    std::vector<std::string> states;
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};

// Looks at the direct children of `parent` and no deeper, so from the root it finds a window that
// has not been put inside a frame. Gives 0 when the query fails or no title matches, and the first
// match when several do.
Window find_named(::Display* display, Window parent, const char* name) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title) {
            if (std::string_view(title) == name) {
                found = children[i];
            }
            XFree(title);
        }
    }
    XFree(children);
    return found;
}

// The window has to exist, which is why mapped() and on_screen() turn 0 away before they call
// this.
OverlayProperties read_properties(::Display* display, Window window) {
    OverlayProperties out;
    if (XWMHints* hints = XGetWMHints(display, window)) {
        // The input field means something only when the flag says it was set.
        out.input_hint_false = (hints->flags & InputHint) && !hints->input;
        XFree(hints);
    }
    // Calls `each` for every value of the property, up to 64 of them. A missing property leaves
    // `data` null and one of another type gives a count of 0, so in both cases `each` is not
    // called and the defaults stay.
    const auto property = [&](const char* name, Atom type, auto each) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False,
                               type, &actual, &format, &count, &after, &data) == Success &&
            data) {
            for (unsigned long i = 0; i < count; ++i) {
                // Xlib hands over 32-bit property values as an array of long, which is 8 bytes an
                // item on 64-bit Linux; stepping through it as 32-bit integers would read the
                // wrong values.
                each(reinterpret_cast<long*>(data)[i]);
            }
            XFree(data);
        }
    };
    property("_NET_WM_USER_TIME", XA_CARDINAL, [&](long value) { out.user_time = value; });
    property("_NET_WM_STATE", XA_ATOM, [&](long atom) {
        char* name = XGetAtomName(display, static_cast<Atom>(atom));
        out.states.emplace_back(name);
        XFree(name);
    });
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    out.viewable = attributes.map_state == IsViewable;
    out.width = attributes.width;
    out.height = attributes.height;
    Window child = 0;
    // The position in the attributes is relative to the parent window. Translating the window's
    // own corner 0,0 to the root gives its place on the screen whatever the parent is.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &out.x, &out.y,
                          &child);
    return out;
}

class OverlayWindow : public testing::Test {
protected:
    void SetUp() override {
        // Skipping comes before anything is opened. TearDown still runs after a skip and then
        // resets pointers that are null, which is harmless.
        if (!g_desktop->reason.empty()) {
            GTEST_SKIP() << g_desktop->reason;
        }
        // A connection apart from GTK's, so the tests see the overlay as another X client does,
        // not as the toolkit believes it to be.
        auto client = test::XClient::open();
        ASSERT_TRUE(client) << client.error();
        client_ = std::move(*client);
        loop_ = std::make_shared<GtkEventLoop>();
        // The post callback copies the loop pointer and does not capture the fixture, so the
        // host's posts do not depend on the fixture's members.
        host_ = std::make_shared<GtkWindowHost>(
            GtkWindowHostOptions{.page_token_header = std::string(ui::kPageTokenHeader),
                                 .page_token = kToken,
                                 .post = [loop = loop_](std::function<void()> task) {
                                     return loop->post(std::move(task));
                                 }});
        // The one host is both the window side and the event sink, so what the app emits goes to
        // the host that holds the overlay's page.
        app_ = shell::App::create({.loop = loop_, .windows = host_, .events = host_});
        app_->manage(host_);
        app_->manage(settings_);
        (void)settings::read_copy(*settings_);
    }
    void TearDown() override {
        // The fixture lets go of the app before the host, while the loop, the settings and the X
        // connection are still there.
        app_.reset();
        host_.reset();
    }

    void run_loop(std::function<void(std::function<void()> done)> body,
                  std::chrono::seconds limit = 40s) {
        testing_desktop::run_loop(*loop_, body, limit);
    }

    // Polls `ready` on the main thread every 20 ms, then runs `then`.
    void when(std::function<bool()> ready, std::function<void()> then) {
        // Asked at once, so `then` may run before when() returns. There is no deadline here; a
        // condition that never holds is ended by the limit of run_loop().
        if (ready()) {
            then();
            return;
        }
        // Copies both functions, since the caller's frame is gone by the next poll.
        loop_->post_after(20ms, [this, ready, then] { when(ready, then); });
    }

    // The overlay of the set-up step, its page loaded.
    void with_loaded_overlay(std::function<void()> then) {
        app::create_overlay_after_delay(app_);
        // The state holds no overlay until the set-up step has stored one, hence the null test
        // before exists().
        when([this] { return overlay() && overlay()->exists(); },
             [this, then] { wait_for_page(then); });
    }
    void wait_for_page(std::function<void()> then) {
        // The view shows about:blank, complete at once, before the page itself.
        wait_for_script(
            "document.readyState === 'complete' && "
            "location.pathname === '/src/overlay/index.html'",
            std::move(then));
    }
    // Polls `script` in the overlay's page until it yields true.
    void wait_for_script(const std::string& script, std::function<void()> then) {
        // An error counts as "not yet", just like any answer other than the text true, so a page
        // that cannot run scripts so far is simply asked again.
        host_->run_script("recording_overlay", script, [this, script, then](auto value) {
            if (value && *value == "true") {
                then();
                return;
            }
            // Scheduled from the answer, so one wait never has two scripts under way.
            loop_->post_after(50ms, [this, script, then] { wait_for_script(script, then); });
        });
    }
    // The screen as the user sees it, for a look by eye; a first grab can come out blank.
    static void take_screenshot(const std::string& name) {
        const auto path = std::filesystem::current_path() / name;
        for (int attempt = 0; attempt < 10; ++attempt) {
            (void)test::run_process({"import", "-window", "root", path.string()});
            std::error_code error;
            if (std::filesystem::file_size(path, error) > 256) {
                return;
            }
            std::this_thread::sleep_for(200ms);
        }
    }

    // Null until the set-up step has put the overlay into the app's state.
    std::shared_ptr<overlay::RecordingOverlay> overlay() const {
        return app_->try_state<overlay::RecordingOverlay>();
    }
    // Built anew for each call, so it takes up the overlay that exists at that moment; call it
    // once the overlay is loaded. `settings` is a bare pointer into the fixture, which has to
    // outlive the result.
    actions::dictation::DictationApp dictation() {
        actions::dictation::DictationApp app;
        app.settings = settings_.get();
        app.events = host_;
        app.main_thread = std::make_shared<LoopMainThread>(loop_);
        app.windows = std::make_shared<overlay::OverlayDictationWindows>(
            std::make_shared<actions::dictation::HeadlessWindows>(), overlay());
        return app;
    }
    ::Display* x() const { return client_->display(); }
    // Looked up by title on each call, so no window id is kept that could go stale.
    Window overlay_window() const { return find_named(x(), DefaultRootWindow(x()), "Recording"); }
    // A window that does not exist counts as not mapped.
    bool mapped() const {
        const Window window = overlay_window();
        return window && read_properties(x(), window).viewable;
    }
    // Mapped in its place: a show maps the window away from the screen until its page drew.
    bool on_screen() const {
        const Window window = overlay_window();
        if (!window) {
            return false;
        }
        const auto properties = read_properties(x(), window);
        return properties.viewable && properties.x >= 0 && properties.y >= 0;
    }
    Window input_focus() const {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(x(), &focus, &revert);
        return focus;
    }

    // Declared before the settings, so the temporary home is there when the service is built and
    // is removed after the service is gone.
    test::TempHome home_;
    std::shared_ptr<settings::SettingsService> settings_ =
        std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
            .store_path = settings::default_settings_store_path,
            .secrets = std::make_shared<secrets::MemorySecretStore>()});
    std::unique_ptr<test::XClient> client_;
    std::shared_ptr<GtkEventLoop> loop_;
    std::shared_ptr<GtkWindowHost> host_;
    shell::AppHandle app_;
};

// The X properties are taken inside the loop, at the moment the overlay is on screen, and compared
// after the loop has ended, so the later steps cannot change what is checked.
TEST_F(OverlayWindow, TheShownOverlayCarriesTheHintsOfAWindowThatNeverTakesTheFocus) {
    ServedPages pages;
    app::register_recording_overlay(app_, pages.origin() + "/src/overlay/index.html");
    // What the callbacks write lives outside the loop, because the inner ones run after the outer
    // ones have returned. `done` is a parameter of the outer ones, so each level copies it.
    OverlayProperties shown;
    bool page_shown = false;
    run_loop([&](auto done) {
        with_loaded_overlay([&, done] {
            EXPECT_FALSE(mapped()) << "built hidden";
            EXPECT_FALSE(overlay()->window().page_shown()) << "nothing drawn for a show yet";
            actions::dictation::show_overlay_state(dictation(), "recording", "");
            // Waits for both sides: the X server has the window in its place, and the overlay says
            // its page was drawn for this show.
            when([&] { return on_screen() && overlay()->window().page_shown(); },
                 [&, done] {
                     shown = read_properties(x(), overlay_window());
                     wait_for_script(kPillShown, [&, done] {
                         page_shown = true;
                         // Levels for the picture, sent as a recorder sends them; the page
                         // draws them.
                         audio_toolkit::recording::MicLevelEmitter(app_->event_sink())
                             .emit({0.3f, 0.8f, 0.5f, 1.0f, 0.2f});
                         // Half a second for the page to draw the levels before the picture is
                         // taken.
                         loop_->post_after(500ms, [done] {
                             take_screenshot("overlay_window.png");
                             done();
                         });
                     });
                 });
        });
    });
    // Still false if the limit passed before the pill was seen.
    EXPECT_TRUE(page_shown) << "the page got show-overlay";
    EXPECT_TRUE(shown.input_hint_false) << "WM_HINTS input false";
    // An empty optional is not equal to 0, so a missing property fails here too.
    EXPECT_EQ(shown.user_time, 0L);
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        // The order of the states does not matter, and further ones are allowed.
        EXPECT_NE(std::ranges::find(shown.states, state), shown.states.end()) << state;
    }
    // Compact at the bottom of the screen: centred, 15 above the bottom edge.
    const int screen_width = DisplayWidth(x(), DefaultScreen(x()));
    const int screen_height = DisplayHeight(x(), DefaultScreen(x()));
    // On a screen of 1280 by 720, for example, x would be (1280 - 80) / 2 = 600 and y would be 720
    // - 28 - 15 = 677.
    EXPECT_EQ(shown.x, (screen_width - 80) / 2);
    EXPECT_EQ(shown.y, screen_height - 28 - 15);
    EXPECT_EQ(shown.width, 80);
    EXPECT_EQ(shown.height, 28);
}

TEST_F(OverlayWindow, AWindowHoldingTheFocusKeepsItThroughShowHideAndShow) {
    ServedPages pages;
    app::register_recording_overlay(app_, pages.origin() + "/src/overlay/index.html");
    test::FocusedWindow target(*client_);
    // Read from the server before the overlay is built, as the value to compare with after each
    // step.
    const Window focused = input_focus();
    std::vector<Window> focus_after;
    run_loop([&](auto done) {
        with_loaded_overlay([&, done] {
            actions::dictation::show_overlay_state(dictation(), "recording", "");
            when([&] { return on_screen(); },
                 [&, done] {
                     // Sampled once the window is on screen, when a show that takes the focus
                     // would have done so.
                     focus_after.push_back(input_focus());
                     (void)overlay()->window().hide();
                     // The overlay's own flag falls with the call, while the unmapping is waited
                     // for below, as the X server reports it.
                     EXPECT_FALSE(overlay()->window().page_shown()) << "a hidden overlay";
                     // The second show has to wait for this: with the window still mapped,
                     // on_screen() could be true from the first show and the sample would prove
                     // nothing.
                     when([&] { return !mapped(); },
                          [&, done] {
                              focus_after.push_back(input_focus());
                              actions::dictation::show_overlay_state(dictation(), "transcribing",
                                                                     "");
                              when([&] { return on_screen(); },
                                   [&, done] {
                                       focus_after.push_back(input_focus());
                                       done();
                                   });
                          });
                 });
        });
    });
    // Compares the number of samples as well, so a run cut short by the limit fails even if the
    // samples it took were right.
    EXPECT_EQ(focus_after, std::vector<Window>(3, focused));
    client_->press(test::keycodes::kA);
    client_->release(test::keycodes::kA);
    // Exactly one press: a lost key and a doubled one both fail.
    EXPECT_EQ(target.presses(500ms), std::vector<unsigned>{test::keycodes::kA})
        << "typing still reaches the focused window";
}

}  // namespace
}  // namespace wim_dax::gtk
