#pragma once

// The frame every setting command follows: check or normalise the value, change a copy of the
// settings, write it whole, run the side effect, announce, answer. The read, change and write
// of every setting operation hold one lock, so two changes made at once never lose each other.

#include <algorithm>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bridge/event_sink.h"
#include "platform/log/log.h"
#include "settings/settings_enums.h"
#include "settings/settings_service.h"

namespace wim_dax::command_frame::settings_frame {

inline constexpr std::string_view kLogTarget = "wim_dax::shortcut";

// A fresh copy of the settings, changed by `change` and written whole, under the settings'
// one update lock. A change that did not reach the file answers the sentence that says so.
std::expected<void, std::string> update_settings(
    settings::SettingsService& service, const std::function<void(settings::AppSettings&)>& change);

// `settings-changed` with {"setting": key, "value": value}; a failed emit is dropped.
void announce_setting_change(platform::EventSink& events, std::string_view key,
                             const nlohmann::json& value);

struct SettingChange {
    std::function<void(settings::AppSettings&)> change;
    std::function<void()> side_effect;  // after the write; may be empty
    // JSON key and new value of each announced field, in order; empty for silent commands.
    std::vector<std::pair<std::string, nlohmann::json>> announcements;
};

// Writes, runs the side effect and announces. A store that cannot be written keeps the change
// in effect, so the side effect and the announcements follow it all the same; the answer then
// says that it is not saved.
std::expected<void, std::string> apply_setting_change(settings::SettingsService& service,
                                                      platform::EventSink& events,
                                                      const SettingChange& change);

// As `update_settings`, but `change` may refuse with a sentence: then nothing is written.
std::expected<void, std::string> try_update_settings(
    settings::SettingsService& service,
    const std::function<std::expected<void, std::string>(settings::AppSettings&)>& change);

// A field's accessor from its header, settings/field/<name>.h: `settings::field::<name>`.
template <typename T>
using SettingField = T& (*)(settings::AppSettings&);

// Stores `value` in `field`.
template <typename T>
std::expected<void, std::string> store_setting(settings::SettingsService& service,
                                               platform::EventSink& events, SettingField<T> field,
                                               T value) {
    return apply_setting_change(service, events,
                                {.change = [&](settings::AppSettings& s) { field(s) = value; }});
}

// Stores `value` in `field` and announces it under `key`.
template <typename T>
std::expected<void, std::string> store_announced_setting(settings::SettingsService& service,
                                                         platform::EventSink& events,
                                                         SettingField<T> field, T value,
                                                         std::string_view key) {
    return apply_setting_change(service, events,
                                {.change = [&](settings::AppSettings& s) { field(s) = value; },
                                 .announcements = {{std::string(key), nlohmann::json(value)}}});
}

// A number outside [low, high] becomes the nearer bound.
template <typename T>
T clamp_setting(T value, T low, T high) {
    return std::clamp(value, low, high);
}

// The variant whose stored name is exactly `text`, or `message` (the row's own sentence).
template <settings::SettingsEnum E>
std::expected<E, std::string> strict_enum_setting(std::string_view text, std::string message) {
    auto value = settings::from_stored_name<E>(text);
    if (!value) {
        return std::unexpected(std::move(message));
    }
    return *value;
}

// The variant named `text`, or `fallback` after logging `warning` (which names both).
template <settings::SettingsEnum E>
E lenient_enum_setting(std::string_view text, E fallback, std::string_view warning) {
    auto value = settings::from_stored_name<E>(text);
    if (!value) {
        log::warn(kLogTarget, "{}", warning);
        return fallback;
    }
    return *value;
}

}  // namespace wim_dax::command_frame::settings_frame
