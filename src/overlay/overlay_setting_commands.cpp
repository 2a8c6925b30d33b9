/*
 * Turns the text of a setting command into an enum value, stores it and has the overlay's geometry
 * refreshed. Both commands share apply_with_geometry_refresh and differ only in the field they
 * write and their fallback value.
 */
#include "overlay/overlay_setting_commands.h"

#include <fmt/core.h>

#include "command_frame/settings_frame/setting_frame.h"
#include "settings/field/overlay_position.h"
#include "settings/field/recording_overlay_style.h"

namespace wim_dax::overlay {
namespace {

namespace frame = command_frame::settings_frame;

// The side effect holds `target` by reference, so it must run before this call returns. The task
// it posts holds its own shared pointer instead, which keeps the overlay alive until the main
// thread gets to it.
std::expected<void, std::string> apply_with_geometry_refresh(
    const OverlaySettingTarget& target, std::function<void(settings::AppSettings&)> change) {
    return frame::apply_setting_change(
        target.settings, target.events,
        {.change = std::move(change),
         .side_effect =
             [&target] {
                 // Without an overlay the setting is still changed and nothing is posted.
                 if (!target.overlay) {
                     return;
                 }
                 (void)target.main_thread.post(
                     [overlay = target.overlay] { overlay->update_overlay_geometry(); });
             },
         .announcements = {}});
}

}  // namespace

std::expected<void, std::string> change_overlay_position_setting(const OverlaySettingTarget& target,
                                                                 std::string_view position) {
    // Text that names no position becomes Bottom rather than an error, so the command still stores
    // a value.
    const auto value = frame::lenient_enum_setting(
        position, settings::OverlayPosition::Bottom,
        fmt::format("Invalid overlay position '{}', defaulting to bottom", position));
    return apply_with_geometry_refresh(target, [value](settings::AppSettings& s) {
        settings::field::overlay_position(s) = value;
    });
}

std::expected<void, std::string> change_recording_overlay_style_setting(
    const OverlaySettingTarget& target, std::string_view style) {
    const auto value = frame::lenient_enum_setting(
        style, settings::RecordingOverlayStyle::Compact,
        fmt::format("Invalid recording overlay style '{}', defaulting to compact", style));
    // The parsed value is captured by copy, so the change does not depend on the caller's `style`
    // text.
    return apply_with_geometry_refresh(target, [value](settings::AppSettings& s) {
        settings::field::recording_overlay_style(s) = value;
    });
}

}  // namespace wim_dax::overlay
