#include "commands/general_settings/general_settings.h"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "actions/text_output/external_script_path.h"
#include "command_frame/settings_frame/command_table.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "platform/log/file_log_level.h"
#include "platform/text/trim.h"
#include "settings/field/app_font_scale.h"
#include "settings/field/app_theme.h"
#include "settings/field/audio_ducking_enabled.h"
#include "settings/field/auto_submit_key.h"
#include "settings/field/autostart_enabled.h"
#include "settings/field/clipboard_handling.h"
#include "settings/field/debug_mode.h"
#include "settings/field/enable_crash_reporting.h"
#include "settings/field/enable_usage_analytics.h"
#include "settings/field/external_script_path.h"
#include "settings/field/log_level.h"
#include "settings/field/onboarding_completed.h"
#include "settings/field/paste_method.h"
#include "settings/field/show_technical_features.h"
#include "settings/field/sound_theme.h"
#include "settings/field/start_hidden.h"
#include "settings/field/typing_tool.h"
#include "settings/field/update_checks_enabled.h"
#include "settings/field/word_correction_threshold.h"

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
Result store(const Services& services, command_frame::settings_frame::SettingField<T> field,
             T value) {
    return command_frame::settings_frame::store_setting(services.settings, services.events, field,
                                                        std::move(value));
}

// A switch that announces its key with the new value.
Result store_announced(const Services& services,
                       command_frame::settings_frame::SettingField<bool> field,
                       std::string_view key, bool value, std::function<void()> side_effect = {}) {
    return write(
        services, [&](AppSettings& s) { field(s) = value; }, {{std::string(key), value}},
        std::move(side_effect));
}

template <settings::SettingsEnum E>
Result store_lenient(const Services& services, command_frame::settings_frame::SettingField<E> field,
                     const std::string& text, E fallback, std::string_view what) {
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
    return store_lenient(services, settings::field::sound_theme, theme,
                         settings::SoundTheme::Marimba, "sound theme");
}

Result change_app_theme_setting(const Services& services, const std::string& theme) {
    std::string value = theme;
    if (std::ranges::find(kThemes, theme) == kThemes.end()) {
        log::warn(command_frame::settings_frame::kLogTarget,
                  "Invalid app theme '{}', defaulting to galaxy", theme);
        value = "galaxy";
    }
    return store(services, settings::field::app_theme, value);
}

Result change_paste_method_setting(const Services& services, const std::string& method) {
    return store_lenient(services, settings::field::paste_method, method,
                         settings::PasteMethod::CtrlV, "paste method");
}

Result change_typing_tool_setting(const Services& services, const std::string& tool) {
    return store_lenient(services, settings::field::typing_tool, tool, settings::TypingTool::Auto,
                         "typing tool");
}

Result change_clipboard_handling_setting(const Services& services, const std::string& handling) {
    return store_lenient(services, settings::field::clipboard_handling, handling,
                         settings::ClipboardHandling::DontModify, "clipboard handling");
}

Result change_auto_submit_key_setting(const Services& services, const std::string& key) {
    return store_lenient(services, settings::field::auto_submit_key, key,
                         settings::AutoSubmitKey::Enter, "auto submit key");
}

Result change_app_font_scale_setting(const Services& services, float scale) {
    return store(services, settings::field::app_font_scale,
                 command_frame::settings_frame::clamp_setting(scale, 0.9f, 1.3f));
}

Result change_word_correction_threshold_setting(const Services& services, double threshold) {
    return store(services, settings::field::word_correction_threshold, threshold);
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
    return store(services, settings::field::external_script_path, std::move(value));
}

Result change_start_hidden_setting(const Services& services, bool enabled) {
    return store_announced(services, settings::field::start_hidden, "start_hidden", enabled);
}

Result change_autostart_setting(const Services& services, bool enabled) {
    return store_announced(
        services, settings::field::autostart_enabled, "autostart_enabled", enabled,
        [&services, enabled] {
            // The service's answer is not examined.
            (void)(enabled ? services.autostart.enable() : services.autostart.disable());
        });
}

Result change_debug_mode_setting(const Services& services, bool enabled) {
    bool raised = false;
    auto written = write(services, [&](AppSettings& s) {
        settings::field::debug_mode(s) = enabled;
        if (enabled && below_debug(settings::field::log_level(s))) {
            settings::field::log_level(s) = settings::LogLevel::Debug;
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
    return store_announced(services, settings::field::show_technical_features,
                           "show_technical_features", enabled);
}

Result change_update_checks_setting(const Services& services, bool enabled) {
    return store_announced(services, settings::field::update_checks_enabled,
                           "update_checks_enabled", enabled);
}

Result change_crash_reporting_setting(const Services& services, bool enabled) {
    return store_announced(services, settings::field::enable_crash_reporting,
                           "enable_crash_reporting", enabled);
}

Result change_usage_analytics_setting(const Services& services, bool enabled) {
    return store_announced(services, settings::field::enable_usage_analytics,
                           "enable_usage_analytics", enabled, [&services, enabled] {
                               services.usage_analytics.store(enabled, std::memory_order_release);
                               if (enabled && services.record_usage_metric) {
                                   services.record_usage_metric("analytics_enabled");
                               }
                           });
}

Result set_onboarding_completed(const Services& services, bool completed) {
    return store(services, settings::field::onboarding_completed, completed);
}

Result change_audio_ducking_setting(const Services& services, bool enabled) {
    return store(services, settings::field::audio_ducking_enabled, enabled);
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
