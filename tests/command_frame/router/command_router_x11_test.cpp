// Calls on the delivering thread while the main thread runs a GTK window that redraws itself.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "command_frame/router/command_router.h"
#include "platform/threads/thread.h"
#include "support/leak_suppressions.h"
#include "support/x11_session.h"

namespace {
// GTK keeps caches for the life of the process.
[[maybe_unused]] const bool kGtkLeaks = wim_dax::test::suppress_leaks(
    "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\n"
    "leak:libgobject-2.0.so\nleak:libpango\nleak:libharfbuzz.so\nleak:libcairo.so\n"
    "leak:libdbus-1.so\nleak:libatk\n");
}  // namespace

namespace wim_dax::command_frame::router {
namespace {

using namespace std::chrono_literals;
using platform::CommandCall;
using platform::CommandResult;

// What one call saw: the draw counter and the clock at its start and end, and the thread it ran
// on.
struct Span {
    int draws_at_start = 0;
    int draws_at_end = 0;
    std::chrono::steady_clock::time_point start, end;
    std::string thread;
};

TEST(CommandRouterX11, DeliveringThreadCallsRunInTurnWhileAWindowKeepsDrawing) {
    auto server = test::XvfbServer::start();
    if (!server) {
        GTEST_SKIP() << server.error();
    }
    // No session bus for GTK to start, nor an accessibility bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    // Set before GTK is initialised, since the environment is read from then on.
    setenv("NO_AT_BRIDGE", "1", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // Static because the draw handler is passed as a plain C function pointer and can capture
    // nothing. Atomic because the main thread counts while the handlers read from another thread.
    static std::atomic<int> draws{0};
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, 120, 80);
    gtk_container_add(GTK_CONTAINER(window), area);
    // Returning FALSE lets GTK go on with the rest of its drawing.
    g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean {
                         ++draws;
                         return FALSE;
                     }),
                     nullptr);
    // Asks for a redraw every 5 ms and stays installed until removed. It fires only while the main
    // context is iterated, which the loop below does.
    const guint ticker = g_timeout_add(
        5,
        +[](gpointer widget) -> gboolean {
            gtk_widget_queue_draw(GTK_WIDGET(widget));
            return G_SOURCE_CONTINUE;
        },
        area);
    gtk_widget_show_all(window);

    std::mutex mutex;
    std::vector<Span> spans;
    std::atomic<int> answered{0};
    platform::CommandDispatcher dispatcher;
    for (const char* name : {"get_app_settings", "get_keyboard_implementation"}) {
        ASSERT_TRUE(dispatcher.add(name, [&](const CommandCall&) -> CommandResult {
            // The first snapshot: with the counter at 12 here, the body goes on until it reads 17.
            Span span{.draws_at_start = draws.load(), .start = std::chrono::steady_clock::now()};
            // A slow body: it ends once the window has drawn five more times, which it can only
            // do while the call leaves the main thread free (or after 20 s, and the test fails).
            const auto until = span.start + 20s;
            while (draws.load() - span.draws_at_start < 5 &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(5ms);
            }
            span.draws_at_end = draws.load();
            span.end = std::chrono::steady_clock::now();
            span.thread = threads::current_thread_name();
            std::lock_guard lock(mutex);
            spans.push_back(span);
            return nullptr;
        }));
    }
    // No task runtime is passed, as both commands run on the router's delivering thread. The
    // pointer owns nothing, so the dispatcher has to outlive the router, which its earlier
    // declaration ensures.
    CommandRouter router({.handlers = std::shared_ptr<const platform::CommandDispatcher>(
                              std::shared_ptr<void>(), &dispatcher)});
    for (const char* name : {"get_app_settings", "get_keyboard_implementation"}) {
        ASSERT_TRUE(router.invoke_handler({name, nlohmann::json::object(), "main"},
                                          ReplyHandle(name, [&](const CommandResult& result) {
                                              EXPECT_TRUE(result);
                                              ++answered;
                                          })));
    }
    // Two calls in turn can last 20 s each, 40 s together. With 60 s here, a window that stops
    // drawing is reported by the draw counts below and not by a timeout.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (answered < 2 && std::chrono::steady_clock::now() < deadline) {
        // FALSE means that it does not block. The window draws only through these iterations, so a
        // router that held up this thread would leave the handlers waiting for draws that cannot
        // come.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    // The timer goes first because its callback uses the drawing area, which is destroyed along
    // with the window.
    g_source_remove(ticker);
    gtk_widget_destroy(window);
    // Works off the events that closing the window left behind.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }

    // The counts are asserted before the spans are indexed, so a missing call ends the test here.
    ASSERT_EQ(answered.load(), 2);
    ASSERT_EQ(spans.size(), 2u);
    // Spans are added as calls finish, so the second start lying after the first end shows that
    // the two did not overlap.
    EXPECT_LE(spans[0].end, spans[1].start) << "one call at a time";
    for (const auto& span : spans) {
        EXPECT_EQ(span.thread, "command-bridge");
        EXPECT_GE(span.draws_at_end - span.draws_at_start, 5)
            << "the window kept drawing while the call ran";
    }
}

}  // namespace
}  // namespace wim_dax::command_frame::router
