#pragma once

// The commands that act on the application as a whole: the update check, the main window,
// cancelling the dictation under way, the application's folders, the log level, the desktop
// session's routes and the settings records.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "platform/opener/opener.h"
#include "settings/settings_enums.h"
#include "settings/settings_service.h"

namespace wim_dax::commands::application {

struct DesktopPortalServes {
    bool keys = false;
    bool clipboard = false;
    bool shortcuts = false;
};

struct ApplicationServices {
    settings::SettingsService& settings;
    platform::EventSink& events;  // to every window
    opener::Opener& opener;
    // Posts the showing of the main window to the main thread.
    std::function<void()> show_main_window;
    // Stops the recording and transcription under way and returns to idle.
    std::function<void()> cancel_operation;
    // The services the desktop portal took over from the session's own routes; none when
    // there is no portal.
    std::function<DesktopPortalServes()> portal_serves;
};

// The log file's level filter for a stored level (trace lets everything through, error only
// errors).
std::uint8_t file_log_filter(settings::LogLevel level);

// `trigger_update_check`, `show_main_window_command`, `cancel_operation`, `get_app_dir_path`,
// `get_app_settings`, `get_default_settings`, `get_settings_notices`, `get_log_dir_path`,
// `get_desktop_routes`, `set_log_level`, `open_recordings_folder`, `open_log_dir`,
// `open_app_data_dir` and `log_page_error`. `services` must outlive the dispatcher's use.
std::expected<void, std::string> register_application_commands(
    platform::CommandDispatcher& dispatcher, const ApplicationServices& services);

}  // namespace wim_dax::commands::application
