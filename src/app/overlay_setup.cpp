/*
 * Builds the recording overlay from the app's window host, settings and event sink, and keeps it
 * as managed state. Creation of the window is a separate, later step that finds the overlay in
 * that state and does nothing when none was registered.
 */
#include "app/overlay_setup.h"

#include "app/app_main_thread.h"

#include "actions/dictation/dictation_layers.h"
#include "overlay/gtk/gtk_overlay_window.h"
#include "overlay/recording_overlay.h"
#include "platform/gtk/gtk_window_host.h"
#include "platform/input_synthesis/input_synthesis.h"
#include "settings/settings_service.h"
#include "settings/settings_types.h"
#include "ui/shell_start_object.h"
#include "ui/window_labels.h"

namespace wim_dax::app {
void register_recording_overlay(const shell::AppHandle& app, const std::string& page_url) {
    const auto desktop = app->try_state<gtk::GtkWindowHost>();
    const auto settings = app->try_state<settings::SettingsService>();
    if (!desktop || !settings) {
        return;
    }
    // The app owns the overlay, so a strong pointer held by the overlay's parts would form a cycle
    // and neither would be released.
    std::weak_ptr<shell::App> weak = app;
    auto window = std::make_shared<overlay::GtkOverlayWindow>(
        desktop, ui::view_start_scripts(ui::kOverlayWindowLabel, app->context().config.version));
    auto events = app->event_sink();
    app->manage(std::make_shared<overlay::RecordingOverlay>(overlay::RecordingOverlayParts{
        .settings = settings.get(),
        .window = window,
        .main_thread = std::make_shared<AppMainThread>(weak),
        .events = events,
        .pointer =
            [weak] {
                // Looked up at each call, so input synthesis registered after the overlay is still
                // found; null is passed when it or the app is gone.
                const auto app = weak.lock();
                return overlay::input_synthesis_pointer(
                    app ? app->try_state<input_synthesis::InputSynthesisState>().get() : nullptr);
            },
        .page_url = page_url}));
}

void create_registered_overlay(const shell::AppHandle& app) {
    if (const auto overlay = app->try_state<overlay::RecordingOverlay>()) {
        (void)overlay->create_recording_overlay();
    }
}

}  // namespace wim_dax::app
