// Each family of the toolkit's entry points called from a thread other than the main one: a
// checked build stops at the call, naming it, before anything reaches GTK, so no display is
// needed. The calls marked for any thread go on.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../threads/main_thread_only.h"
#include "overlay/gtk/gtk_overlay_window.h"
#include "platform/dialogs/gtk_dialogs.h"
#include "platform/gtk/desktop_notification.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/gtk_window_host.h"
#include "platform/gtk/layer_overlay.h"
#include "platform/gtk/web_proxy.h"
#include "platform/shell/app.h"
#include "platform/threads/main_thread_guard.h"
#include "support/inline_loop.h"

namespace wim_dax::gtk {
namespace {

// Joins before it returns, so a body may capture the test's locals by reference, and what the body
// wrote can be read afterwards without a lock.
void on_another_thread(const std::function<void()>& body) {
    std::thread(body).join();
}

using threads::test::MainThreadOnly;

// The test's thread marked as the main one, and hosts made there whose posts are kept, not run.
struct OnTheMainThread {
    // Marks whichever thread builds the struct, so each test builds it in its own body before it
    // makes a host; the host's constructor is itself checked.
    OnTheMainThread() { threads::mark_main_loop_thread(); }

    // The post callback holds `this`, so the struct has to outlive the hosts it hands out.
    std::shared_ptr<GtkWindowHost> host() {
        return std::make_shared<GtkWindowHost>(GtkWindowHostOptions{
            .post = [this](std::function<void()> task) -> std::expected<void, std::string> {
                // Reports success without running the task, so nothing posted gets as far as GTK
                // and a test can count what was posted.
                posted.push_back(std::move(task));
                return {};
            }});
    }

    std::vector<std::function<void()>> posted;
};

// `caller` serves as the trace label and as the start of the expected death message, so it has to
// be spelled as the check prints it.
struct Call {
    const char* caller;
    std::function<void(GtkWindowHost&)> run;
};

TEST_F(MainThreadOnly, WindowHostCallsStopOffTheMainThread) {
    OnTheMainThread marked;
    // Does nothing: run_script needs a callback, and the call is expected to stop before there is
    // a result to hand over.
    const auto done = [](std::expected<std::string, std::string>) {};
    const Call calls[] = {
        {"GtkWindowHost::create", [](GtkWindowHost& h) { (void)h.create({.label = "main"}); }},
        {"GtkWindowHost::show", [](GtkWindowHost& h) { (void)h.show("main"); }},
        {"GtkWindowHost::hide", [](GtkWindowHost& h) { (void)h.hide("main"); }},
        {"GtkWindowHost::focus", [](GtkWindowHost& h) { (void)h.focus("main"); }},
        {"GtkWindowHost::webview_labels", [](GtkWindowHost& h) { (void)h.webview_labels(); }},
        {"GtkWindowHost::window_state", [](GtkWindowHost& h) { (void)h.window_state("main"); }},
        {"GtkWindowHost::dark_theme", [](GtkWindowHost& h) { (void)h.dark_theme("main"); }},
        {"GtkWindowHost::set_geometry",
         [](GtkWindowHost& h) { (void)h.set_geometry("main", 0, 0, 10, 10); }},
        {"GtkWindowHost::set_default_icon", [](GtkWindowHost& h) { (void)h.set_default_icon({}); }},
        {"GtkWindowHost::run_script", [&](GtkWindowHost& h) { h.run_script("main", "1", done); }},
        {"GtkWindowHost::create_tray", [](GtkWindowHost& h) { (void)h.create_tray({}); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.caller);
        // The statement runs in a child process, so one death does not keep the loop from the next
        // entry. The host is made there on the marked thread and passes its own check; the message
        // can then come only from the call on the second thread.
        EXPECT_DEATH(
            {
                const auto made = marked.host();
                on_another_thread([&] { call.run(*made); });
            },
            std::string(call.caller) + " was called off the main thread");
    }
}

TEST_F(MainThreadOnly, AHostIsMadeOnTheMainThread) {
    OnTheMainThread marked;
    // Here host() itself runs on the second thread, so it is the constructor that stops. `marked`
    // was built outside the statement, on the test's thread.
    EXPECT_DEATH(on_another_thread([&marked] { (void)marked.host(); }),
                 "GtkWindowHost::GtkWindowHost was called off the main thread");
}

TEST_F(MainThreadOnly, EventsMayBeSentFromAnyThread) {
    OnTheMainThread marked;
    const auto made = marked.host();
    on_another_thread([&] {
        // Runs in the test process, not in a death test. Both calls push to `posted` from the same
        // thread, and the join comes before the size is read, so the vector needs no lock.
        EXPECT_TRUE(made->emit("recording-state", {{"on", true}}));
        EXPECT_TRUE(made->emit_to("main", "recording-state", {{"on", false}}));
    });
    // One task for each call, and neither has run, so it does not matter that no window "main" was
    // created.
    EXPECT_EQ(marked.posted.size(), 2u) << "both wait for the main thread";
}

TEST_F(MainThreadOnly, OverlayCallsStopOffTheMainThread) {
    OnTheMainThread marked;
    const struct {
        const char* caller;
        // The lambdas below take `auto&`; this signature is what fixes their parameter as the
        // overlay window.
        std::function<void(overlay::GtkOverlayWindow&)> run;
    } calls[] = {
        {"GtkOverlayWindow::create", [](auto& o) { (void)o.create({}); }},
        {"GtkOverlayWindow::show", [](auto& o) { (void)o.show(); }},
        {"GtkOverlayWindow::hide", [](auto& o) { (void)o.hide(); }},
        {"GtkOverlayWindow::move", [](auto& o) { (void)o.move({}); }},
        {"GtkOverlayWindow::resize", [](auto& o) { (void)o.resize({}); }},
        {"GtkOverlayWindow::displays", [](auto& o) { (void)o.displays(); }},
        {"GtkOverlayWindow::notice_text_width", [](auto& o) { (void)o.notice_text_width("a"); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.caller);
        // Host and overlay are both made on the marked thread inside the child, which leaves the
        // overlay's method as the one call off it.
        EXPECT_DEATH(
            {
                const auto overlay = std::make_shared<overlay::GtkOverlayWindow>(marked.host());
                on_another_thread([&] { call.run(*overlay); });
            },
            std::string(call.caller) + " was called off the main thread");
    }
}

TEST_F(MainThreadOnly, TrayLayerShellWebContextAndNotificationStopOffTheMainThread) {
    OnTheMainThread marked;
    const struct {
        const char* caller;
        // These are free functions, so there is no object to make first. Null pointers and empty
        // options will do as arguments, because the check stops the call before they are used.
        std::function<void()> run;
    } calls[] = {
        {"create_ayatana_tray_host", [] { (void)create_ayatana_tray_host({}); }},
        {"create_ayatana_tray", [] { (void)create_ayatana_tray({}); }},
        {"make_layer_overlay", [] { (void)make_layer_overlay(nullptr); }},
        {"place_layer_overlay", [] { place_layer_overlay(nullptr, 0, 0); }},
        {"keep_loopback_direct", [] { keep_loopback_direct(nullptr); }},
        {"send_desktop_notification", [] { send_desktop_notification("a", "b", {}); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.caller);
        EXPECT_DEATH(on_another_thread(call.run),
                     std::string(call.caller) + " was called off the main thread");
    }
}

TEST_F(MainThreadOnly, DialogsAreMadeOnTheMainThreadOnly) {
    OnTheMainThread marked;
    // Its posts run on the posting thread: the wrong one.
    const auto app = shell::App::create({.loop = std::make_shared<test::InlineLoop>()});
    dialogs::GtkDialogs dialogs(app);
    // The inline loop runs the posted dialog on the thread that called pick(), so the check trips
    // inside the posted work. The message therefore names the dialog and not a method, unlike in
    // the tests above.
    EXPECT_DEATH(on_another_thread([&] { (void)dialogs.pick({.title = "Pick"}); }),
                 "the file chooser was called off the main thread");
    EXPECT_DEATH(on_another_thread([&] { (void)dialogs.message({.title = "Note"}); }),
                 "the message dialog was called off the main thread");
    // Also before a loop runs, as during setup: the main thread would wait for itself.
    const auto on_main = dialogs.pick({.title = "Pick"});
    // Called straight from the marked thread: this is an error result and not a death, so it can
    // be read in the test process. The assertion has to stop the test on success, since error()
    // may not be read from a result that holds a value.
    ASSERT_FALSE(on_main);
    EXPECT_EQ(on_main.error(), "a dialog cannot wait on the main thread.");
    app->state().clear();
}

}  // namespace
}  // namespace wim_dax::gtk
