#pragma once

// The history's settings: how many entries and how long recordings stay, and the automatic
// speaker analysis of long recordings. The two retention commands apply the new rule at once.

#include <cstdint>
#include <expected>
#include <string>

#include "history/history_manager.h"
#include "settings/settings_service.h"

namespace wim_dax::commands::history {

std::expected<void, std::string> update_history_limit(
    settings::SettingsService& settings, const wim_dax::history::HistoryManager& manager,
    std::uint64_t limit);
// Exactly one of the period names; "Invalid retention period: {period}" otherwise.
std::expected<void, std::string> update_recording_retention_period(
    settings::SettingsService& settings, const wim_dax::history::HistoryManager& manager,
    const std::string& period);
std::expected<void, std::string> update_history_auto_analyze_speakers_long_recordings_enabled(
    settings::SettingsService& settings, bool enabled);
// Kept within 30 seconds and 2 hours.
std::expected<void, std::string> update_history_auto_analyze_speakers_min_duration_ms(
    settings::SettingsService& settings, std::uint32_t min_duration_ms);

}  // namespace wim_dax::commands::history
