/*
 * Dispatches a window event by its kind and, for a close request, decides what closing the main
 * window means. Detail windows get the first chance to take a close request; what is left counts
 * only for the main window label. The choice is made afresh on each close from the managed
 * settings, the command-line arguments and the tray state, so a changed tray setting takes effect
 * at the next close.
 */
#include "app/window_events.h"

#include "app/detail_windows.h"
#include "app/log_targets.h"
#include "app/main_window.h"
#include "app/still_running_notice.h"
#include "app/tray.h"
#include "cli/cli_args/cli_args.h"
#include "platform/log/log.h"
#include "settings/field/show_tray_icon.h"
#include "settings/settings_service.h"

namespace wim_dax::app {
namespace {

enum class CloseAction { Quit, HideToTray, HideInBackground };

// The window closes to the tray when there is one. Without a tray host the app keeps running
// for its shortcuts all the same; only a tray turned off on purpose makes closing quit.
CloseAction close_action(const shell::App& app) {
    const auto settings = app.try_state<settings::SettingsService>();
    // Missing settings count like a tray turned off: the close quits.
    if (!settings || !settings::field::show_tray_icon(*settings)) {
        return CloseAction::Quit;
    }
    const auto args = app.try_state<cli::CliArgs>();
    if (args && args->no_tray) {
        return CloseAction::Quit;
    }
    return app.try_state<TrayIconState>() ? CloseAction::HideToTray : CloseAction::HideInBackground;
}

void hide_main_window(const shell::AppHandle& app) {
    // The visibility flag is optional state; without it the window is still hidden.
    if (const auto flag = app->try_state<MainWindowVisibleFlag>()) {
        flag->visible.store(false, std::memory_order_release);
    }
    (void)app->windows().hide(kMainWindowLabel);
}

void on_close_requested(const shell::AppHandle& app, shell::WindowEvent& event) {
    // The detail-window handler runs first because it may act on the event itself; when it returns
    // true, nothing below applies.
    if (hide_detail_window_on_close(app, event) || event.label != kMainWindowLabel) {
        return;
    }
    // Set before the choice, so even Quit ends through the application's exit rather than through
    // this window closing by itself.
    event.close_prevented = true;
    switch (close_action(*app)) {
        case CloseAction::Quit:
            app->exit(0);
            return;
        case CloseAction::HideToTray:
            hide_main_window(app);
            return;
        case CloseAction::HideInBackground:
            hide_main_window(app);
            tell_still_running_once(app);
            return;
    }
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
        case shell::WindowEventKind::QuitRequested:
            log::info(kRootLogTarget, "Quit requested from window '{}'", event.label);
            app->exit(0);
            return;
    }
}

}  // namespace wim_dax::app
