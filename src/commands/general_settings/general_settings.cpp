#include "commands/general_settings/general_settings.h"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "actions/text_output/external_script_path.h"
#include "command_frame/settings_frame/command_table.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "platform/log/file_log_level.h"
#include "platform/text/trim.h"
#include "settings/app_settings.h"

namespace wim_dax::commands::general_settings {

namespace declared = command_frame::declarations;
namespace {

using command_frame::settings_frame::lenient_enum_setting;
using settings::AppSettings;

constexpr std::array<std::string_view, 15> kThemes = {
    "light",    "dark",  "sepia",  "ocean", "forest",    "rose",     "aurora", "lagoon",
    "daybreak", "ember", "galaxy", "slate", "solarized", "graphite", "system"};

Result write(const Services& services, std::function<void(AppSettings&)> change,
             std::vector<std::pair<std::string, nlohmann::json>> announcements = {},
             std::function<void()> side_effect = {}) {
    return command_frame::settings_frame::apply_setting_change(
        services.settings, services.events,
        {.change = std::move(change),
         .side_effect = std::move(side_effect),
         .announcements = std::move(announcements)});
}

template <typename T>
Result store(const Services& services, T AppSettings::*field, T value) {
    return command_frame::settings_frame::store_setting(services.settings, services.events, field,
                                                        std::move(value));
}

// A switch that announces its key with the new value.
Result store_announced(const Services& services, bool AppSettings::*field, std::string_view key,
                       bool value, std::function<void()> side_effect = {}) {
    return write(
        services, [&](AppSettings& s) { s.*field = value; }, {{std::string(key), value}},
        std::move(side_effect));
}

template <settings::SettingsEnum E>
Result store_lenient(const Services& services, E AppSettings::*field, const std::string& text,
                     E fallback, std::string_view what) {
    const auto value =
        lenient_enum_setting<E>(text, fallback,
                                fmt::format("Invalid {} '{}', defaulting to {}", what, text,
                                            settings::to_stored_name(fallback)));
    return store(services, field, value);
}

bool below_debug(settings::LogLevel level) {
    return level == settings::LogLevel::Info || level == settings::LogLevel::Warn ||
           level == settings::LogLevel::Error;
}

}  // namespace

Result change_sound_theme_setting(const Services& services, const std::string& theme) {
    return store_lenient(services, &AppSettings::sound_theme, theme, settings::SoundTheme::Marimba,
                         "sound theme");
}

Result change_app_theme_setting(const Services& services, const std::string& theme) {
    std::string value = theme;
    if (std::ranges::find(kThemes, theme) == kThemes.end()) {
        log::warn(command_frame::settings_frame::kLogTarget,
                  "Invalid app theme '{}', defaulting to galaxy", theme);
        value = "galaxy";
    }
    return store(services, &AppSettings::app_theme, value);
}

Result change_paste_method_setting(const Services& services, const std::string& method) {
    return store_lenient(services, &AppSettings::paste_method, method, settings::PasteMethod::CtrlV,
                         "paste method");
}

Result change_typing_tool_setting(const Services& services, const std::string& tool) {
    return store_lenient(services, &AppSettings::typing_tool, tool, settings::TypingTool::Auto,
                         "typing tool");
}

Result change_clipboard_handling_setting(const Services& services, const std::string& handling) {
    return store_lenient(services, &AppSettings::clipboard_handling, handling,
                         settings::ClipboardHandling::DontModify, "clipboard handling");
}

Result change_auto_submit_key_setting(const Services& services, const std::string& key) {
    return store_lenient(services, &AppSettings::auto_submit_key, key,
                         settings::AutoSubmitKey::Enter, "auto submit key");
}

Result change_app_font_scale_setting(const Services& services, float scale) {
    return store(services, &AppSettings::app_font_scale,
                 command_frame::settings_frame::clamp_setting(scale, 0.9f, 1.3f));
}

Result change_word_correction_threshold_setting(const Services& services, double threshold) {
    return store(services, &AppSettings::word_correction_threshold, threshold);
}

Result change_external_script_path_setting(const Services& services,
                                           const std::optional<std::string>& path) {
    std::optional<std::string> value;
    if (path && !text::trim(*path).empty()) {
        auto checked = actions::text_output::validate_external_script_path(*path);
        if (!checked) {
            return std::unexpected(checked.error());
        }
        value = std::move(*checked);
    }
    return store(services, &AppSettings::external_script_path, std::move(value));
}

Result change_start_hidden_setting(const Services& services, bool enabled) {
    return store_announced(services, &AppSettings::start_hidden, "start_hidden", enabled);
}

Result change_autostart_setting(const Services& services, bool enabled) {
    return store_announced(
        services, &AppSettings::autostart_enabled, "autostart_enabled", enabled,
        [&services, enabled] {
            // The service's answer is not examined.
            (void)(enabled ? services.autostart.enable() : services.autostart.disable());
        });
}

Result change_debug_mode_setting(const Services& services, bool enabled) {
    bool raised = false;
    auto written = write(services, [&](AppSettings& s) {
        s.debug_mode = enabled;
        if (enabled && below_debug(s.log_level)) {
            s.log_level = settings::LogLevel::Debug;
            log::file_log_level.store(static_cast<std::uint8_t>(log::Level::Debug));
            raised = true;
        }
    });
    command_frame::settings_frame::announce_setting_change(services.events, "debug_mode", enabled);
    if (raised) {
        command_frame::settings_frame::announce_setting_change(services.events, "log_level",
                                                               "debug");
    }
    return written;
}

Result change_show_technical_features_setting(const Services& services, bool enabled) {
    return store_announced(services, &AppSettings::show_technical_features,
                           "show_technical_features", enabled);
}

Result change_update_checks_setting(const Services& services, bool enabled) {
    return store_announced(services, &AppSettings::update_checks_enabled, "update_checks_enabled",
                           enabled);
}

Result change_crash_reporting_setting(const Services& services, bool enabled) {
    return store_announced(services, &AppSettings::enable_crash_reporting, "enable_crash_reporting",
                           enabled);
}

Result change_usage_analytics_setting(const Services& services, bool enabled) {
    return store_announced(services, &AppSettings::enable_usage_analytics, "enable_usage_analytics",
                           enabled, [&services, enabled] {
                               services.usage_analytics.store(enabled, std::memory_order_release);
                               if (enabled && services.record_usage_metric) {
                                   services.record_usage_metric("analytics_enabled");
                               }
                           });
}

Result set_onboarding_completed(const Services& services, bool completed) {
    return store(services, &AppSettings::onboarding_completed, completed);
}

Result change_audio_ducking_setting(const Services& services, bool enabled) {
    return store(services, &AppSettings::audio_ducking_enabled, enabled);
}

std::vector<std::string> get_available_typing_tools() {
    return {"auto"};
}

std::expected<void, std::string> register_general_settings_commands(
    platform::CommandDispatcher& dispatcher, const Services& services) {
    using command_frame::settings_frame::setting_command;
    const auto& s = services;
    using Text = std::string;
    command_frame::settings_frame::CommandTable table = {
        setting_command<declared::change_sound_theme_setting, Text>(s, change_sound_theme_setting),
        setting_command<declared::change_app_theme_setting, Text>(s, change_app_theme_setting),
        setting_command<declared::change_app_font_scale_setting, float>(
            s, change_app_font_scale_setting),
        setting_command<declared::change_start_hidden_setting, bool>(s,
                                                                     change_start_hidden_setting),
        setting_command<declared::change_autostart_setting, bool>(s, change_autostart_setting),
        setting_command<declared::change_debug_mode_setting, bool>(s, change_debug_mode_setting),
        setting_command<declared::change_show_technical_features_setting, bool>(
            s, change_show_technical_features_setting),
        setting_command<declared::change_word_correction_threshold_setting, double>(
            s, change_word_correction_threshold_setting),
        setting_command<declared::change_paste_method_setting, Text>(s,
                                                                     change_paste_method_setting),
        command_frame::settings_frame::no_argument<declared::get_available_typing_tools>([] {
            return std::expected<std::vector<std::string>, std::string>(
                get_available_typing_tools());
        }),
        setting_command<declared::change_typing_tool_setting, Text>(s, change_typing_tool_setting),
        setting_command<declared::change_external_script_path_setting, std::optional<Text>>(
            s, change_external_script_path_setting),
        setting_command<declared::change_clipboard_handling_setting, Text>(
            s, change_clipboard_handling_setting),
        setting_command<declared::change_auto_submit_key_setting, Text>(
            s, change_auto_submit_key_setting),
        setting_command<declared::set_onboarding_completed, bool>(s, set_onboarding_completed),
        setting_command<declared::change_audio_ducking_setting, bool>(s,
                                                                      change_audio_ducking_setting),
        setting_command<declared::change_update_checks_setting, bool>(s,
                                                                      change_update_checks_setting),
        setting_command<declared::change_crash_reporting_setting, bool>(
            s, change_crash_reporting_setting),
        setting_command<declared::change_usage_analytics_setting, bool>(
            s, change_usage_analytics_setting),
    };
    return command_frame::settings_frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::commands::general_settings
