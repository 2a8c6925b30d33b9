// The overlay's two hot paths: a level batch that the recorder's throttle drops, and showing the
// built overlay until its window is mapped on a private X server.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "actions/dictation/headless_layers.h"
#include "audio_toolkit/recording/mic_level.h"
#include "overlay/gtk/gtk_overlay_window.h"
#include "overlay/recording_overlay.h"
#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_window_host.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/settings_service.h"
#include "support/temp_home.h"
#include "support/x11_session.h"

// Last: Xlib defines macros such as None and Bool that clash with names above.
#include <X11/Xlib.h>
#include <gtk/gtk.h>

// GTK, fontconfig and WebKit keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    // The leak sanitizer looks this function up by its unmangled name, hence the C linkage. Each
    // newline-separated "leak:" entry hides leaks whose stack matches the given text, so a leak of
    // this program's own that passes through one of these libraries is hidden too.
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libwebkit2gtk-4.1.so\n"
           "leak:libjavascriptcoregtk-4.1.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libpango\nleak:libharfbuzz.so\n"
           "leak:libEGL\nleak:libGL\nleak:libsoup-3.0.so\nleak:libcairo.so\n";
}

namespace wim_dax::overlay {
namespace {

// Accepts every event, does nothing with it and reports success, so the emitter's own work is what
// gets measured and no delivery cost is added.
class NoSink final : public platform::EventSink {
public:
    std::expected<void, std::string> emit(std::string_view,
                                          const nlohmann::ordered_json&) override {
        return {};
    }
};

void BM_EmitMicLevelsDroppedBatch(benchmark::State& state) {
    audio_toolkit::recording::MicLevelEmitter emitter(std::make_shared<NoSink>());
    const std::vector<float> levels(16, 0.5f);
    emitter.emit(levels);  // this one goes out; every later one within 32 ms drops
    for (auto _ : state) {
        emitter.emit(levels);
    }
}
BENCHMARK(BM_EmitMicLevelsDroppedBatch);

// Runs GTK until the X window titled "Recording" is viewable (or hidden, for `viewable` false).
bool pump_until(::Display* display, bool viewable) {
    // Bounds the wait: if the window does not reach the wanted state within five seconds, the
    // result is false and the caller decides what to do.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // FALSE keeps GTK from blocking when nothing is pending. All waiting events are handled
        // first, and only then is the X server asked for the window's state.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        // Lists only the direct children of the root window; a window nested inside another would
        // not be found.
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* title = nullptr;
            if (XFetchName(display, children[i], &title) && title) {
                if (std::string_view(title) == "Recording") {
                    XWindowAttributes attributes{};
                    XGetWindowAttributes(display, children[i], &attributes);
                    // The comparison serves both directions: an unmapped window gives false ==
                    // false, so it matches when `viewable` is false. The window must still exist
                    // in either case, since without a title match `found` stays false until the
                    // deadline.
                    found = (attributes.map_state == IsViewable) == viewable;
                }
                XFree(title);
            }
        }
        XFree(children);
        if (found) {
            return true;
        }
    }
    return false;
}

// The X server must be running before GTK and Xlib open their displays. The overlay is built once,
// ahead of the loop, so a pass measures showing an existing window and not creating it.
void BM_ShowRecordingOverlayUntilMapped(benchmark::State& state) {
    test::TempHome home;
    // Points to a socket that does not exist, so the benchmark does not talk to the user's session
    // bus.
    home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    auto server = test::XvfbServer::start();
    if (!server || !gtk::open_display()) {
        state.SkipWithError("no X server");
        return;
    }
    ::Display* display = XOpenDisplay(nullptr);
    auto loop = std::make_shared<gtk::GtkEventLoop>();
    // The callback holds its own reference to the loop, so the loop lives for as long as the host
    // can post to it.
    auto host = std::make_shared<gtk::GtkWindowHost>(gtk::GtkWindowHostOptions{
        .post = [loop](std::function<void()> task) { return loop->post(std::move(task)); }});
    settings::SettingsService settings({.store_path = settings::default_settings_store_path,
                                        .secrets = std::make_shared<secrets::MemorySecretStore>()});
    auto window = std::make_shared<overlay::GtkOverlayWindow>(host);
    RecordingOverlay overlay(
        {.settings = &settings,
         .window = window,
         .main_thread = std::make_shared<actions::dictation::HeadlessMainThread>(),
         .events = std::make_shared<NoSink>(),
         .page_url = "about:blank"});
    if (!overlay.create_recording_overlay()) {
        state.SkipWithError("the overlay could not be built");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        (void)window->hide();
        // Waits, off the clock, for the hide to take effect. Otherwise the timed wait below could
        // see the window still mapped from the previous pass and return at once.
        pump_until(display, false);
        state.ResumeTiming();
        overlay.show_placed();
        // The timed part runs from the request to show the overlay until the X server reports the
        // window viewable, including the event handling and window queries in between. A failure
        // leaves by `break`, not `return`, so that the cleanup below still runs.
        if (!pump_until(display, true)) {
            state.SkipWithError("the overlay was not mapped");
            break;
        }
    }
    // Gives up only this function's reference to the host; other holders keep theirs.
    host.reset();
    XCloseDisplay(display);
}
BENCHMARK(BM_ShowRecordingOverlayUntilMapped)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace wim_dax::overlay
