#pragma once

// The general settings: sounds and appearance, start-up and launch at login, diagnostics,
// privacy and update switches, text delivery, onboarding and a few pipeline switches.

#include <atomic>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/autostart/autostart.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"

namespace wim_dax::commands::general_settings {

struct GeneralSettingsServices {
    settings::SettingsService& settings;
    platform::EventSink& events;  // to every window
    autostart::Autostart& autostart;
    // The process-wide flag the usage-metric sender reads.
    std::atomic<bool>& usage_analytics;
    // Sends one usage metric by name on a thread of its own.
    std::function<void(std::string_view)> record_usage_metric;
};

using Result = std::expected<void, std::string>;
using Services = GeneralSettingsServices;

// Lenient enumerations: an unknown text is logged and the default stored.
Result change_sound_theme_setting(const Services& services, const std::string& theme);
Result change_app_theme_setting(const Services& services, const std::string& theme);
Result change_paste_method_setting(const Services& services, const std::string& method);
Result change_typing_tool_setting(const Services& services, const std::string& tool);
Result change_clipboard_handling_setting(const Services& services, const std::string& handling);
Result change_auto_submit_key_setting(const Services& services, const std::string& key);

// Clamped to 0.9 to 1.3.
Result change_app_font_scale_setting(const Services& services, float scale);
Result change_word_correction_threshold_setting(const Services& services, double threshold);
// Blank means none; otherwise the script's canonical path once it passes the checks.
Result change_external_script_path_setting(const Services& services,
                                           const std::optional<std::string>& path);

// Announcing switches with their side effects.
Result change_start_hidden_setting(const Services& services, bool enabled);
Result change_autostart_setting(const Services& services, bool enabled);
// On raises a log level of info, warn or error to debug at once; off never lowers it.
Result change_debug_mode_setting(const Services& services, bool enabled);
Result change_show_technical_features_setting(const Services& services, bool enabled);
Result change_update_checks_setting(const Services& services, bool enabled);
Result change_crash_reporting_setting(const Services& services, bool enabled);
Result change_usage_analytics_setting(const Services& services, bool enabled);

// Plain switches.
Result set_onboarding_completed(const Services& services, bool completed);
Result change_audio_ducking_setting(const Services& services, bool enabled);

// Only "auto" is offered.
std::vector<std::string> get_available_typing_tools();

// The commands above under their own names. `services` must outlive the dispatcher's use.
std::expected<void, std::string> register_general_settings_commands(
    platform::CommandDispatcher& dispatcher, const Services& services);

}  // namespace wim_dax::commands::general_settings
