#include "app/main_window.h"

#include <algorithm>

#include "app/log_targets.h"
#include "platform/logging/log.h"

namespace wim_dax::app {
namespace {

constexpr std::string_view kMainWindow = "main";

std::string label_list(const std::vector<std::string>& labels) {
    std::string text = "[";
    for (const auto& label : labels) {
        text += text.size() > 1 ? ", " : "";
        text += "\"" + label + "\"";
    }
    return text + "]";
}

}  // namespace

void show_main_window(const shell::AppHandle& app) {
    if (const auto flag = app->try_state<MainWindowVisibleFlag>()) {
        flag->visible.store(true, std::memory_order_release);
    }
    auto posted = app->run_on_main_thread([app] { show_main_window_now(app); });
    if (!posted) {
        log::error(kRootLogTarget, "Failed to dispatch show_main_window to the main thread: {}",
                   posted.error());
    }
}

void show_main_window_now(const shell::AppHandle& app) {
    auto& windows = app->windows();
    const auto labels = windows.webview_labels();
    if (std::ranges::find(labels, kMainWindow) == labels.end()) {
        log::error(kRootLogTarget, "Main window not found. Webview labels: {}", label_list(labels));
        return;
    }
    log::info(kRootLogTarget, "Showing main window");
    if (auto done = windows.unminimize(kMainWindow); !done) {
        log::error(kRootLogTarget, "Failed to unminimize webview window: {}", done.error());
    }
    if (auto done = windows.show(kMainWindow); !done) {
        log::error(kRootLogTarget, "Failed to show webview window: {}", done.error());
    }
    if (auto done = windows.focus(kMainWindow); !done) {
        log::error(kRootLogTarget, "Failed to focus webview window: {}", done.error());
    }
}

}  // namespace wim_dax::app
