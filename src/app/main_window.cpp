/*
 * Creates the main window and decides when it comes on screen. One shared flag links the parts: a
 * request to show sets it, and the delayed shows after a page load or the end of a page's process
 * read it when they run, so they do nothing while it is unset. The window itself is touched in
 * show_main_window_now, which the other functions reach by posting a closure to the main thread.
 */
#include "app/main_window.h"

#include <algorithm>
#include <thread>

#include "app/log_targets.h"
#include "app/thread_start.h"
#include "platform/log/log.h"
#include "ui/shell_start_object.h"

namespace wim_dax::app {
namespace {

// The separator is added once the text has outgrown the opening bracket, so the labels main and
// other give ["main", "other"], and no labels give [].
std::string label_list(const std::vector<std::string>& labels) {
    std::string text = "[";
    for (const auto& label : labels) {
        text += text.size() > 1 ? ", " : "";
        text += "\"" + label + "\"";
    }
    return text + "]";
}

// Without a registered flag the answer is no, so the delayed shows do nothing. The acquire load
// pairs with the release store in show_main_window_with.
bool meant_to_be_visible(const shell::App& app) {
    const auto flag = app.try_state<MainWindowVisibleFlag>();
    return flag && flag->visible.load(std::memory_order_acquire);
}

// A headless start makes no main window, so nothing looks for one.
bool headless(shell::App& app) {
    return dynamic_cast<shell::NoWindows*>(&app.windows()) != nullptr;
}

void show_main_window_with(const shell::AppHandle& app, Focus focus) {
    // Set before the dispatch, and in a headless start too, so a delayed show that runs ahead of
    // the posted closure already sees the request.
    if (const auto flag = app->try_state<MainWindowVisibleFlag>()) {
        flag->visible.store(true, std::memory_order_release);
    }
    if (headless(*app)) {
        log::info(kRootLogTarget, "There is no main window to show in a headless start");
        return;
    }
    auto posted = app->run_on_main_thread([app, focus] { show_main_window_now(app, focus); });
    // The flag stays set after a failed dispatch, so a later finished page load can still bring
    // the window up.
    if (!posted) {
        log::error(kRootLogTarget, "Failed to dispatch show_main_window to the main thread: {}",
                   posted.error());
    }
}

}  // namespace

std::expected<void, std::string> create_main_window(const shell::AppHandle& app,
                                                    const std::string& url, bool hidden,
                                                    std::optional<std::filesystem::path> data_dir) {
    // The page-load handler is kept for the window's lifetime. With a strong handle in it, the
    // application could keep itself alive through its own window.
    std::weak_ptr<shell::App> weak = app;
    return app->windows().create({
        .label = std::string(kMainWindowLabel),
        .url = url,
        .title = "Wim Dax",
        .width = 1200,
        .height = 1020,
        // A tiling desktop's half of a laptop screen: a larger least width leaves the page wider
        // than the tile, which cuts it at the right edge.
        .min_width = 640,
        .min_height = 760,
        .resizable = true,
        .maximizable = true,
        .visible = !hidden,
        .focused = false,
        .start_scripts = ui::view_start_scripts(kMainWindowLabel, app->context().config.version),
        .data_dir = std::move(data_dir),
        .on_page_load =
            [weak](bool finished) {
                if (const auto app = weak.lock()) {
                    on_main_page_load(app, finished);
                }
            },
    });
}

void show_main_window(const shell::AppHandle& app) {
    show_main_window_with(app, Focus::Take);
}

void show_main_window_unfocused(const shell::AppHandle& app) {
    show_main_window_with(app, Focus::Leave);
}

void show_main_window_now(const shell::AppHandle& app, Focus focus) {
    auto& windows = app->windows();
    const auto labels = windows.webview_labels();
    // The steps below address the window by its label, so a missing window ends the call here, and
    // the log names the labels that do exist.
    if (std::ranges::find(labels, kMainWindowLabel) == labels.end()) {
        log::error(kRootLogTarget, "Main window not found. Webview labels: {}", label_list(labels));
        return;
    }
    log::info(kRootLogTarget, "Showing main window");
    // Restored first, shown next and focused last, as a minimized or hidden window is no use as
    // the target of the keyboard.
    if (auto done = windows.unminimize(kMainWindowLabel); !done) {
        log::error(kRootLogTarget, "Failed to unminimize webview window: {}", done.error());
    }
    if (auto done = windows.show(kMainWindowLabel); !done) {
        log::error(kRootLogTarget, "Failed to show webview window: {}", done.error());
    }
    if (focus == Focus::Leave) {
        return;
    }
    if (auto done = windows.focus(kMainWindowLabel); !done) {
        log::error(kRootLogTarget, "Failed to focus webview window: {}", done.error());
    }
}

// The wait happens on a thread of its own, so the caller returns at once. Calls are not merged:
// two within the same delay lead to two shows.
void schedule_main_window_show(const shell::AppHandle& app, std::chrono::nanoseconds delay) {
    // Detached: it holds the application; the closure it posts holds it weakly.
    spawn_detached_or_stop({}, [app, delay] {
        // sleep_for resumes after a signal until the whole delay has passed.
        std::this_thread::sleep_for(delay);
        // The closure waits in the loop's queue: it must not keep the application alive.
        auto posted = app->run_on_main_thread([weak = std::weak_ptr<shell::App>(app)] {
            const auto app = weak.lock();
            // Asked when the closure runs, not when it was scheduled: during the delay the flag
            // may have changed or the application may have gone.
            if (app && meant_to_be_visible(*app)) {
                show_main_window_now(app, Focus::Leave);
            }
        });
        if (!posted) {
            log::error(kRootLogTarget, "Failed to schedule main window show on main thread: {}",
                       posted.error());
        }
    });
}

void on_main_page_load(const shell::AppHandle& app, bool finished) {
    if (finished && meant_to_be_visible(*app)) {
        schedule_main_window_show(app, std::chrono::milliseconds(50));
    }
}

void on_web_content_terminated(const shell::AppHandle& app, std::string_view label) {
    log::warn(kRootLogTarget, "Web content process for webview '{}' terminated; reloading", label);
    if (auto reloaded = app->windows().reload(label); !reloaded) {
        log::error(kRootLogTarget,
                   "Failed to reload webview '{}' after content process termination: {}", label,
                   reloaded.error());
        return;
    }
    // Other windows have no visible flag and are only reloaded. This show does not wait for the
    // new page; if the reload ends in a finished page load, that schedules a show as well.
    if (label == kMainWindowLabel && meant_to_be_visible(*app)) {
        schedule_main_window_show(app, std::chrono::milliseconds(250));
    }
}

}  // namespace wim_dax::app
