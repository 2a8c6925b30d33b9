#pragma once

// The screen-context settings: capture on or off, excluded applications, idle pause, the
// capture schedule, the text-recognition engine and quality, and the time and size limits.
// Each operation takes its typed value; the commands decode it from the page's arguments.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"

namespace wim_dax::commands::screen_context_settings {

struct ScreenContextServices {
    settings::SettingsService& settings;
    platform::EventSink& events;  // to every window
};

using Result = std::expected<void, std::string>;

Result change_screen_context_enabled_setting(const ScreenContextServices& services, bool enabled);
// Trimmed, blanks dropped, and duplicates in any ASCII letter case dropped (the first kept).
Result change_screen_context_excluded_bundle_ids_setting(const ScreenContextServices& services,
                                                         const std::vector<std::string>& ids);
Result change_screen_context_pause_on_idle_setting(const ScreenContextServices& services,
                                                   bool enabled);
Result change_screen_context_idle_threshold_ms_setting(const ScreenContextServices& services,
                                                       std::uint32_t threshold_ms);
Result change_context_capture_mode_setting(const ScreenContextServices& services,
                                           const std::string& mode);
Result change_screen_context_ocr_quality_setting(const ScreenContextServices& services,
                                                 const std::string& quality);
Result change_screen_context_ocr_engine_setting(const ScreenContextServices& services,
                                                const std::string& engine);
Result change_screen_context_ocr_timeout_ms_setting(const ScreenContextServices& services,
                                                    std::uint32_t timeout_ms);
Result change_screen_context_token_budget_setting(const ScreenContextServices& services,
                                                  std::uint32_t token_budget);
Result change_screen_context_stale_threshold_ms_setting(const ScreenContextServices& services,
                                                        std::uint32_t threshold_ms);

// The ten commands above under their own names. `services` must outlive the dispatcher's use.
std::expected<void, std::string> register_screen_context_settings_commands(
    platform::CommandDispatcher& dispatcher, const ScreenContextServices& services);

}  // namespace wim_dax::commands::screen_context_settings
