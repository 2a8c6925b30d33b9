/*
 * Funnels setting changes into the service's `try_update_settings` and, for the full command path,
 * follows the write with the side effect and the events.
 */
#include "command_frame/settings_frame/setting_frame.h"

#include "settings/settings_types.h"

namespace wim_dax::command_frame::settings_frame {

std::expected<void, std::string> update_settings(
    settings::SettingsService& service, const std::function<void(settings::AppSettings&)>& change) {
    // A change that cannot refuse is wrapped to report success, so an error from here comes from
    // the service and not from `change`.
    return service.try_update_settings([&](settings::AppSettings& copy) {
        change(copy);
        return std::expected<void, std::string>();
    });
}

std::expected<void, std::string> try_update_settings(
    settings::SettingsService& service,
    const std::function<std::expected<void, std::string>(settings::AppSettings&)>& change) {
    return service.try_update_settings(change);
}

void announce_setting_change(platform::EventSink& events, std::string_view key,
                             const nlohmann::json& value) {
    (void)events.emit("settings-changed", {{"setting", key}, {"value", value}});
}

std::expected<void, std::string> apply_setting_change(settings::SettingsService& service,
                                                      platform::EventSink& events,
                                                      const SettingChange& change) {
    // Kept for the final answer instead of returned early, since the steps below run even after a
    // failed write.
    auto written = update_settings(service, change.change);
    // Calling an empty `std::function` would throw `std::bad_function_call`.
    if (change.side_effect) {
        change.side_effect();
    }
    for (const auto& [key, value] : change.announcements) {
        announce_setting_change(events, key, value);
    }
    return written;
}

}  // namespace wim_dax::command_frame::settings_frame
