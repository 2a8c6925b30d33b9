#pragma once

// The two setting commands of the overlay: its position and its style. Neither shows or hides
// the overlay; both refresh its size and place on the main thread.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "actions/dictation/dictation_layers.h"
#include "overlay/recording_overlay.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"

namespace wim_dax::overlay {

struct OverlaySettingTarget {
    settings::SettingsService& settings;
    platform::EventSink& events;
    actions::dictation::MainThread& main_thread;
    std::shared_ptr<RecordingOverlay> overlay;  // may be empty: nothing to refresh
};

// "none", "top" or "bottom"; any other text stores bottom with a warning. Fails only when the
// change could not be saved (it is in effect all the same).
std::expected<void, std::string> change_overlay_position_setting(const OverlaySettingTarget& target,
                                                                 std::string_view position);

// "compact", "detailed", "minimal" or "notch"; any other text stores compact with a warning.
std::expected<void, std::string> change_recording_overlay_style_setting(
    const OverlaySettingTarget& target, std::string_view style);

}  // namespace wim_dax::overlay
