#include "commands/screen_context_settings/screen_context_settings.h"

#include <algorithm>
#include <set>

#include "command_frame/settings_frame/command_table.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/context_capture_mode.h"
#include "settings/field/screen_context_enabled.h"
#include "settings/field/screen_context_excluded_bundle_ids.h"
#include "settings/field/screen_context_idle_threshold_ms.h"
#include "settings/field/screen_context_ocr_engine.h"
#include "settings/field/screen_context_ocr_quality.h"
#include "settings/field/screen_context_ocr_timeout_ms.h"
#include "settings/field/screen_context_pause_on_idle.h"
#include "settings/field/screen_context_stale_threshold_ms.h"
#include "settings/field/screen_context_token_budget.h"

namespace wim_dax::commands::screen_context_settings {

namespace declared = command_frame::declarations;

namespace {

using command_frame::settings_frame::apply_setting_change;
using command_frame::settings_frame::clamp_setting;
using settings::AppSettings;

template <typename T>
Result store(const ScreenContextServices& services,
             command_frame::settings_frame::SettingField<T> field, T value) {
    return command_frame::settings_frame::store_setting(services.settings, services.events, field,
                                                        std::move(value));
}

template <typename T>
Result store(const ScreenContextServices& services,
             command_frame::settings_frame::SettingField<T> field, T value, std::string_view key) {
    return command_frame::settings_frame::store_announced_setting(
        services.settings, services.events, field, std::move(value), key);
}

template <settings::SettingsEnum E>
Result store_strict(const ScreenContextServices& services,
                    command_frame::settings_frame::SettingField<E> field, const std::string& text,
                    std::string message) {
    auto value = command_frame::settings_frame::strict_enum_setting<E>(text, std::move(message));
    if (!value) {
        return std::unexpected(value.error());
    }
    return store(services, field, *value);
}

std::vector<std::string> cleaned_bundle_ids(const std::vector<std::string>& ids) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const auto& id : ids) {
        const std::string trimmed(text::trim(id));
        if (!trimmed.empty() && seen.insert(text::to_lower_ascii(trimmed)).second) {
            kept.push_back(trimmed);
        }
    }
    return kept;
}

}  // namespace

Result change_screen_context_enabled_setting(const ScreenContextServices& services, bool enabled) {
    return store(services, settings::field::screen_context_enabled, enabled,
                 "screen_context_enabled");
}

Result change_screen_context_excluded_bundle_ids_setting(const ScreenContextServices& services,
                                                         const std::vector<std::string>& ids) {
    return store(services, settings::field::screen_context_excluded_bundle_ids,
                 cleaned_bundle_ids(ids), "screen_context_excluded_bundle_ids");
}

Result change_screen_context_pause_on_idle_setting(const ScreenContextServices& services,
                                                   bool enabled) {
    return store(services, settings::field::screen_context_pause_on_idle, enabled,
                 "screen_context_pause_on_idle");
}

Result change_screen_context_idle_threshold_ms_setting(const ScreenContextServices& services,
                                                       std::uint32_t threshold_ms) {
    return store(services, settings::field::screen_context_idle_threshold_ms,
                 clamp_setting<std::uint32_t>(threshold_ms, 10000, 600000));
}

Result change_context_capture_mode_setting(const ScreenContextServices& services,
                                           const std::string& mode) {
    return store_strict(services, settings::field::context_capture_mode, mode,
                        "Invalid context capture mode '" + mode + "'");
}

Result change_screen_context_ocr_quality_setting(const ScreenContextServices& services,
                                                 const std::string& quality) {
    return store_strict(services, settings::field::screen_context_ocr_quality, quality,
                        "Invalid OCR quality '" + quality + "'");
}

Result change_screen_context_ocr_engine_setting(const ScreenContextServices& services,
                                                const std::string& engine) {
    return store_strict(services, settings::field::screen_context_ocr_engine, engine,
                        "Invalid OCR engine '" + engine + "'");
}

Result change_screen_context_ocr_timeout_ms_setting(const ScreenContextServices& services,
                                                    std::uint32_t timeout_ms) {
    return store(services, settings::field::screen_context_ocr_timeout_ms,
                 clamp_setting<std::uint32_t>(timeout_ms, 200, 5000));
}

Result change_screen_context_token_budget_setting(const ScreenContextServices& services,
                                                  std::uint32_t token_budget) {
    return store(services, settings::field::screen_context_token_budget,
                 clamp_setting<std::uint32_t>(token_budget, 100, 2000));
}

Result change_screen_context_stale_threshold_ms_setting(const ScreenContextServices& services,
                                                        std::uint32_t threshold_ms) {
    return store(services, settings::field::screen_context_stale_threshold_ms,
                 clamp_setting<std::uint32_t>(threshold_ms, 500, 10000));
}

std::expected<void, std::string> register_screen_context_settings_commands(
    platform::CommandDispatcher& dispatcher, const ScreenContextServices& services) {
    using command_frame::settings_frame::setting_command;
    const auto& s = services;
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            setting_command<declared::change_screen_context_enabled_setting, bool>(
                s, change_screen_context_enabled_setting),
            setting_command<declared::change_screen_context_excluded_bundle_ids_setting,
                            std::vector<std::string>>(
                s, change_screen_context_excluded_bundle_ids_setting),
            setting_command<declared::change_screen_context_pause_on_idle_setting, bool>(
                s, change_screen_context_pause_on_idle_setting),
            setting_command<declared::change_screen_context_idle_threshold_ms_setting,
                            std::uint32_t>(s, change_screen_context_idle_threshold_ms_setting),
            setting_command<declared::change_context_capture_mode_setting, std::string>(
                s, change_context_capture_mode_setting),
            setting_command<declared::change_screen_context_ocr_quality_setting, std::string>(
                s, change_screen_context_ocr_quality_setting),
            setting_command<declared::change_screen_context_ocr_engine_setting, std::string>(
                s, change_screen_context_ocr_engine_setting),
            setting_command<declared::change_screen_context_ocr_timeout_ms_setting, std::uint32_t>(
                s, change_screen_context_ocr_timeout_ms_setting),
            setting_command<declared::change_screen_context_token_budget_setting, std::uint32_t>(
                s, change_screen_context_token_budget_setting),
            setting_command<declared::change_screen_context_stale_threshold_ms_setting,
                            std::uint32_t>(s, change_screen_context_stale_threshold_ms_setting),
        });
}

}  // namespace wim_dax::commands::screen_context_settings
