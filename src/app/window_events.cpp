#include "app/window_events.h"

#include "app/cli_args/cli_args.h"
#include "app/detail_windows.h"
#include "app/log_targets.h"
#include "app/main_window.h"
#include "app/tray.h"
#include "platform/logging/log.h"
#include "settings/settings_service.h"

namespace wim_dax::app {
namespace {

// The tray can bring the window back only when it is on, was not turned off on the command
// line, and exists.
bool closes_to_tray(const shell::App& app) {
    const auto settings = app.try_state<settings::SettingsService>();
    if (!settings || !settings->get_settings().show_tray_icon) {
        return false;
    }
    const auto args = app.try_state<CliArgs>();
    if (args && args->no_tray) {
        return false;
    }
    return app.try_state<TrayIconState>() != nullptr;
}

void on_close_requested(const shell::AppHandle& app, shell::WindowEvent& event) {
    if (hide_detail_window_on_close(app, event) || event.label != kMainWindowLabel) {
        return;
    }
    event.close_prevented = true;
    if (!closes_to_tray(*app)) {
        app->exit(0);
        return;
    }
    if (const auto flag = app->try_state<MainWindowVisibleFlag>()) {
        flag->visible.store(false, std::memory_order_release);
    }
    (void)app->windows().hide(kMainWindowLabel);
}

}  // namespace

void on_window_event(const shell::AppHandle& app, shell::WindowEvent& event) {
    switch (event.kind) {
        case shell::WindowEventKind::CloseRequested:
            on_close_requested(app, event);
            return;
        case shell::WindowEventKind::ThemeChanged:
            log::info(kRootLogTarget, "Theme changed to: {}", event.dark ? "Dark" : "Light");
            on_tray_theme_changed(app, event.dark);
            return;
        case shell::WindowEventKind::ContentTerminated:
            on_web_content_terminated(app, event.label);
            return;
        case shell::WindowEventKind::FocusLost:
            on_detail_window_focus_lost(app, event.label);
            return;
    }
}

}  // namespace wim_dax::app
