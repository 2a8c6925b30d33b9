#include "app/tray.h"

#include <filesystem>
#include <optional>

#include "app/cancellation.h"
#include "app/log_targets.h"
#include "app/main_window.h"
#include "platform/logging/log.h"

namespace wim_dax::app {
namespace {

// The idle image of the theme, looked up in the resources beside the program.
std::optional<std::filesystem::path> idle_icon(std::string_view name) {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    const auto path = program.parent_path() / name;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    return path;
}

void on_tray_item(const std::weak_ptr<shell::App>& weak, std::string_view item) {
    const auto app = weak.lock();
    if (!app) {
        return;
    }
    if (item == "show") {
        show_main_window(app);
    } else if (item == "cancel") {
        cancel_current_operation(app);
    } else if (item == "quit") {
        app->exit(0);
    }
}

}  // namespace

void build_tray(const shell::AppHandle& app) {
    const bool dark = app->windows().dark_theme(kMainWindowLabel);
    const std::string_view icon_name =
        dark ? "resources/tray_idle_dark.png" : "resources/tray_idle.png";
    auto icon = idle_icon(icon_name);
    if (!icon) {
        log::warn(kRootLogTarget,
                  "Failed to load initial tray icon '{}'; building tray without a custom icon",
                  icon_name);
    }
    std::weak_ptr<shell::App> weak = app;
    auto tray = app->windows().create_tray({
        .id = "wim-dax",
        .title = "Wim Dax",
        .icon = std::move(icon),
        .menu = {{"show", "Show Wim Dax"}, {"cancel", "Cancel"}, {"quit", "Quit Wim Dax"}},
        .on_menu_item = [weak](std::string_view item) { on_tray_item(weak, item); },
    });
    if (!tray) {
        log::warn(kRootLogTarget, "Failed to create tray icon; continuing without tray: {}",
                  tray.error());
        return;
    }
    app->manage(std::make_shared<TrayIconState>(TrayIconState{std::move(*tray)}));
}

void rebuild_tray_menu(const shell::AppHandle&) {}

void set_tray_visibility(const shell::AppHandle& app, bool visible) {
    const auto tray = app->try_state<TrayIconState>();
    if (!tray) {
        log::debug(kRootLogTarget,
                   "Skipping tray visibility change because no tray icon is registered");
        return;
    }
    tray->icon->set_visible(visible);
}

}  // namespace wim_dax::app
