// The detail panel and the model hub as real GTK windows under a private X server: what a
// window manager reads of each, hiding on close and on focus loss, and which window hears what.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/detail_windows.h"
#include "app/window_events.h"
#include "gtk_test_desktop.h"
#include "manifest/window_icon.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_window_host.h"
#include "platform/shell/app.h"
#include "support/event_recorder.h"
#include "support/x11_session.h"
#include "ui/asset_server.h"
#include "ui/detail_view_routing.h"

// Last: Xlib defines macros such as None and Bool that clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace wim_dax::gtk {
namespace {

using namespace std::chrono_literals;
using testing_desktop::ServedPages;

// Runs during static initialization, so the desktop is known to GoogleTest before the tests start.
// False asks for the desktop without a session bus. Its `reason` stays empty unless starting it
// failed.
testing_desktop::Desktop* const g_desktop = &testing_desktop::register_desktop(false);

// Records each event, then hands it to the windows.
class RecordedWindowEvents final : public test::EventRecorder {
public:
    explicit RecordedWindowEvents(std::shared_ptr<GtkWindowHost> host) : host_(std::move(host)) {}
    // The recorder's own result is dropped and the caller gets the host's. Since recording comes
    // first, an event is listed even when its delivery fails, and a test may see it here slightly
    // before the page does.
    std::expected<void, std::string> emit(std::string_view event,
                                          const nlohmann::ordered_json& payload) override {
        (void)EventRecorder::emit(event, payload);
        return host_->emit(event, payload);
    }
    std::expected<void, std::string> emit_to(std::string_view window, std::string_view event,
                                             const nlohmann::ordered_json& payload) override {
        (void)EventRecorder::emit_to(window, event, payload);
        return host_->emit_to(window, event, payload);
    }

private:
    std::shared_ptr<GtkWindowHost> host_;
};

// Plain copies, so nothing here points into memory that Xlib has to free. The minimum size stays 0
// x 0 for a window that sets no such hint.
struct XWindowFacts {
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    std::vector<std::string> types;
    std::vector<std::string> states;
    std::vector<long> icon;  // width, height, then the pixels
};

// Reads a property that holds a list of atoms and returns their names. The list is empty when the
// window does not have the property. The length of 64 counts 32-bit units, so at most 64 atoms are
// read.
std::vector<std::string> atom_list(::Display* display, Window window, const char* name) {
    std::vector<std::string> names;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False,
                           XA_ATOM, &actual, &format, &count, &after, &data) == Success &&
        data) {
        for (unsigned long i = 0; i < count; ++i) {
            // Xlib hands out 32-bit property items as an array of long, even where long has 64
            // bits, so the data must be stepped through as long and not as a 32-bit type.
            char* atom = XGetAtomName(display, static_cast<Atom>(reinterpret_cast<long*>(data)[i]));
            names.emplace_back(atom);
            XFree(atom);
        }
        XFree(data);
    }
    return names;
}

// The same read for plain numbers. The limit of 4096 items leaves room for the icon the panel test
// expects, which takes 2 + 32 * 32 = 1026.
std::vector<long> cardinal_list(::Display* display, Window window, const char* name) {
    std::vector<long> values;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                           XA_CARDINAL, &actual, &format, &count, &after, &data) == Success &&
        data) {
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
    }
    return values;
}

// The top-level windows named "Wim Dax", with what a window manager reads of them.
std::vector<XWindowFacts> named_windows(::Display* display) {
    std::vector<XWindowFacts> found;
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Lists the direct children of the root only; windows nested deeper are not looked at.
    XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
        char* title = nullptr;
        if (!XFetchName(display, children[i], &title) || !title) {
            continue;
        }
        // Compared before XFree below, because the view points into the title's memory.
        const bool ours = std::string_view(title) == "Wim Dax";
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, children[i], &attributes);
        XFree(title);
        // A window that exists but is hidden is not viewable and is left out, so a caller finds
        // only what is on the screen.
        if (!ours || attributes.map_state != IsViewable) {
            continue;
        }
        XWindowFacts facts{.width = attributes.width, .height = attributes.height};
        XSizeHints hints{};
        long supplied = 0;
        // The hint fields mean something only when their flag is set, hence the test of PMinSize
        // before they are copied.
        if (XGetWMNormalHints(display, children[i], &hints, &supplied) &&
            (hints.flags & PMinSize)) {
            facts.min_width = hints.min_width;
            facts.min_height = hints.min_height;
        }
        facts.types = atom_list(display, children[i], "_NET_WM_WINDOW_TYPE");
        facts.icon = cardinal_list(display, children[i], "_NET_WM_ICON");
        facts.states = atom_list(display, children[i], "_NET_WM_STATE");
        found.push_back(std::move(facts));
    }
    XFree(children);
    return found;
}

bool has(const std::vector<std::string>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// Each test gets its own loop, host, application and recorder on the one X display of the process.
// Tests drive the windows through the application and check them from two sides: the recorded
// events, and what a second X connection reads from the server.
class DetailWindowsX11 : public testing::Test {
protected:
    void SetUp() override {
        // A desktop that could not start skips the tests with its reason instead of failing them.
        if (!g_desktop->reason.empty()) {
            GTEST_SKIP() << g_desktop->reason;
        }
        auto client = test::XClient::open();
        ASSERT_TRUE(client) << client.error();
        client_ = std::move(*client);
        loop_ = std::make_shared<GtkEventLoop>();
        // The lambda owns a share of the loop, so the loop lives at least as long as the host can
        // post to it.
        host_ = std::make_shared<GtkWindowHost>(
            GtkWindowHostOptions{.page_token_header = std::string(ui::kPageTokenHeader),
                                 .page_token = testing_desktop::kPageToken,
                                 .post = [loop = loop_](std::function<void()> task) {
                                     return loop->post(std::move(task));
                                 }});
        events_ = std::make_shared<RecordedWindowEvents>(host_);
        // Windows go straight to the host, while events pass through the recorder first, which is
        // how the tests learn which window was told what.
        app_ = shell::App::create({.loop = loop_, .windows = host_, .events = events_});
        // This closes the circle: a close request or a focus change on a real window comes back to
        // the application, which decides whether to hide. Without the handler neither test of the
        // windows could see one hide.
        host_->set_event_handler(
            [this](shell::WindowEvent& event) { app::on_window_event(app_, event); });
        ASSERT_TRUE(host_->set_default_icon(manifest::window_icon_png()));
        app::register_detail_windows(
            app_, {pages_.origin() + std::string(app::kDetailPagePath), std::nullopt});
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when there is no application yet.
        if (app_) {
            app_->state().clear();
        }
        app_.reset();
        host_.reset();
    }

    void run_loop(std::function<void(std::function<void()> done)> body) {
        testing_desktop::run_loop(*loop_, body, 60s);
    }
    // Polls every 20 ms through the loop instead of sleeping, since a sleep here would block the
    // very loop that has to make the condition true. If it already holds, `then` runs at once,
    // inside this call. There is no limit of its own: a condition that never comes true ends with
    // the 60 seconds of run_loop.
    void when(std::function<bool()> ready, std::function<void()> then) {
        if (ready()) {
            then();
            return;
        }
        loop_->post_after(20ms, [this, ready, then] { when(ready, then); });
    }
    // Asks from a worker thread, as a command does.
    void show(const std::string& section) {
        // The tests call this on the loop's thread, which then waits in join. show_detail_window
        // must therefore return without waiting for that loop to do anything.
        std::thread([this, section] { app::show_detail_window(app_, section); }).join();
    }
    // Keeps the order of sending, so a test can compare the whole history of one window.
    std::vector<nlohmann::json> to(std::string_view window, std::string_view event) const {
        std::vector<nlohmann::json> payloads;
        for (const auto& recorded : events_->events()) {
            if (recorded.name == event && recorded.window == window) {
                payloads.push_back(recorded.payload);
            }
        }
        return payloads;
    }
    ::Display* x() const { return client_->display(); }
    // Each viewable window listed before the match with another width is reported as a failure
    // along with its size. A panel that came up 790 wide thus shows its real size in the output,
    // not just an empty result.
    std::optional<XWindowFacts> viewable_of_width(int width) const {
        XSync(x(), False);
        for (auto& facts : named_windows(x())) {
            if (facts.width == width) {
                return facts;
            }
            ADD_FAILURE() << "a window of " << facts.width << " x " << facts.height;
        }
        return std::nullopt;
    }

    // Declared first and so destroyed last: the pages are still served while the members below go
    // away.
    ServedPages pages_;
    std::unique_ptr<test::XClient> client_;
    std::shared_ptr<GtkEventLoop> loop_;
    std::shared_ptr<GtkWindowHost> host_;
    std::shared_ptr<RecordedWindowEvents> events_;
    shell::AppHandle app_;
};

// The steps are chained callbacks on one loop: show a section, measure the window, mark the page,
// close, show another section, read the mark. The checks come after the loop has ended.
TEST_F(DetailWindowsX11, ThePanelFloatsWithItsSizeHearsItsSectionAndComesBackAfterAClose) {
    std::optional<XWindowFacts> panel;
    bool hidden_after_close = false;
    std::string kept;
    run_loop([&](auto done) {
        show("write-profiles");
        when([&] { return to("detail-view", "detail-navigate").size() == 1; },
             [&, done] {
                 panel = viewable_of_width(800);
                 // `kept` is a mark that a reload or a new view would lose. The listener is added
                 // after the first section was announced, so `heard` can only hold a later event.
                 // The final 1 gives the script a simple result.
                 host_->run_script(
                     "detail-view",
                     "window.kept = 'state'; window.addEventListener('wim-dax-event', "
                     "e => { window.heard = e.detail.event + ':' + e.detail.payload; }); 1",
                     [&, done](auto) {
                         host_->request_close("detail-view");
                         // The close takes effect in a later turn of the loop, so the hiding is
                         // waited for.
                         when([&] { return !host_->is_visible("detail-view"); },
                              [&, done] {
                                  hidden_after_close = true;
                                  show("general");
                                  when([&] { return host_->is_visible("detail-view"); },
                                       [&, done] {
                                           // Read once, without polling, as soon as the window is
                                           // visible: the event has to have reached the page by
                                           // then.
                                           host_->run_script(
                                               "detail-view", "window.kept + ' ' + window.heard",
                                               [&, done](auto value) {
                                                   // A script error ends up in `kept` too, so the
                                                   // comparison below prints it.
                                                   kept = value.value_or(value.error());
                                                   done();
                                               });
                                       });
                              });
                     });
             });
    });
    ASSERT_TRUE(panel) << "a viewable 800-point window";
    EXPECT_EQ(panel->height, 900);
    EXPECT_EQ(std::tie(panel->min_width, panel->min_height), std::tuple(560, 640));
    EXPECT_TRUE(has(panel->types, "_NET_WM_WINDOW_TYPE_UTILITY"));
    EXPECT_TRUE(has(panel->states, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(has(panel->states, "_NET_WM_STATE_STICKY"));
    // Width and height, then one value per pixel: 2 + 1024 = 1026.
    ASSERT_EQ(panel->icon.size(), 2u + 32 * 32) << "the one 32 x 32 icon";
    EXPECT_EQ(std::tie(panel->icon[0], panel->icon[1]), std::tuple(32L, 32L));
    EXPECT_EQ(to("detail-view", "detail-navigate"),
              (std::vector<nlohmann::json>{"write-profiles", "general"}));
    EXPECT_TRUE(hidden_after_close);
    // Script results arrive as JSON text, hence the quotes inside the string.
    EXPECT_EQ(kept, "\"state detail-navigate:general\"") << "the same page, told before shown";
    // A single label after two shows means that the second one made no further view.
    EXPECT_EQ(host_->webview_labels(), std::vector<std::string>{"detail-view"});
}

TEST_F(DetailWindowsX11, AnIconThatIsNoPictureIsRefused) {
    // Seven bytes without a PNG signature, so there is nothing a decoder could read.
    const unsigned char garbage[] = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    const auto set = host_->set_default_icon(garbage);
    ASSERT_FALSE(set);
    EXPECT_TRUE(set.error().starts_with("The window icon cannot be read: ")) << set.error();
}

// Focus is taken from the hub twice by a foreign X window, first with the dialog flag set and then
// without it. Only the second loss may hide the hub.
TEST_F(DetailWindowsX11, TheHubHidesOnFocusLossUnlessADialogIsOpenAndOnlyMainHearsOfIt) {
    std::optional<XWindowFacts> hub;
    bool kept_with_dialog = false;
    bool hidden_without = false;
    run_loop([&](auto done) {
        // A page that makes no call of its own.
        ASSERT_TRUE(host_->create({.label = "main",
                                   .url = pages_.origin() + std::string(app::kDetailPagePath),
                                   .title = "main"}));
        show("model-hub");
        when([&] { return to("model-hub-view", "detail-navigate").size() == 1; },
             [&, done] {
                 hub = viewable_of_width(1000);
                 // Set before the hub gets the focus, so the flag already holds when the focus is
                 // lost.
                 app_->try_state<ui::DetailViewRoutingState>()->set_model_hub_native_dialog_active(
                     true);
                 (void)host_->focus("model-hub-view");
                 loop_->post_after(300ms, [&, done] {
                     auto other = std::make_shared<test::FocusedWindow>(*client_);
                     // That something does not happen cannot be polled for, so a fixed 300 ms
                     // gives a wrong hide time to show. The captures keep `other` alive, and with
                     // it the focus, until visibility has been read.
                     loop_->post_after(300ms, [&, done, other] {
                         kept_with_dialog = host_->is_visible("model-hub-view");
                         app_->try_state<ui::DetailViewRoutingState>()
                             ->set_model_hub_native_dialog_active(false);
                         (void)host_->focus("model-hub-view");
                         // The hub needs time to get the focus back, or the next window would have
                         // none to take from it.
                         loop_->post_after(300ms, [&, done, other] {
                             auto again = std::make_shared<test::FocusedWindow>(*client_);
                             when([&] { return !host_->is_visible("model-hub-view"); },
                                  [&, done, again] {
                                      hidden_without = true;
                                      done();
                                  });
                         });
                     });
                 });
             });
    });
    ASSERT_TRUE(hub) << "a viewable 1000-point window";
    EXPECT_EQ(hub->height, 900);
    EXPECT_EQ(std::tie(hub->min_width, hub->min_height), std::tuple(560, 640));
    EXPECT_FALSE(has(hub->types, "_NET_WM_WINDOW_TYPE_UTILITY"));
    EXPECT_TRUE(kept_with_dialog);
    EXPECT_TRUE(hidden_without);
    // One true for the show and one false for the hide. A second false would mean that the focus
    // loss under the dialog was announced as well.
    EXPECT_EQ(to("main", "model-hub-visibility"), (std::vector<nlohmann::json>{true, false}));
    EXPECT_EQ(events_->windows("detail-navigate"),
              (std::vector<std::optional<std::string>>{"model-hub-view"}));
}

}  // namespace
}  // namespace wim_dax::gtk
