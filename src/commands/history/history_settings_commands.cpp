#include "commands/history/history_settings_commands.h"

#include "command_frame/settings_frame/setting_frame.h"
#include "settings/field/history_auto_analyze_speakers_long_recordings_enabled.h"
#include "settings/field/history_auto_analyze_speakers_min_duration_ms.h"
#include "settings/field/history_limit.h"
#include "settings/field/recording_retention_period.h"

namespace wim_dax::commands::history {
namespace {

using settings::AppSettings;

constexpr std::uint32_t kMinAutoAnalyzeMs = 30000;
constexpr std::uint32_t kMaxAutoAnalyzeMs = 7200000;

// Under the settings' one update lock, so setters running at once lose no change.
template <typename T>
std::expected<void, std::string> store(settings::SettingsService& settings,
                                       command_frame::settings_frame::SettingField<T> field,
                                       T value) {
    return command_frame::settings_frame::try_update_settings(
        settings, [&](AppSettings& s) -> std::expected<void, std::string> {
            field(s) = value;
            return {};
        });
}

}  // namespace

std::expected<void, std::string> update_history_limit(
    settings::SettingsService& settings, const wim_dax::history::HistoryManager& manager,
    std::uint64_t limit) {
    if (auto stored = store(settings, settings::field::history_limit, limit); !stored) {
        return stored;
    }
    return manager.cleanup_old_entries();
}

std::expected<void, std::string> update_recording_retention_period(
    settings::SettingsService& settings, const wim_dax::history::HistoryManager& manager,
    const std::string& period) {
    auto value =
        command_frame::settings_frame::strict_enum_setting<settings::RecordingRetentionPeriod>(
            period, "Invalid retention period: " + period);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (auto stored = store(settings, settings::field::recording_retention_period, *value);
        !stored) {
        return stored;
    }
    return manager.cleanup_old_entries();
}

std::expected<void, std::string> update_history_auto_analyze_speakers_long_recordings_enabled(
    settings::SettingsService& settings, bool enabled) {
    return store(settings, settings::field::history_auto_analyze_speakers_long_recordings_enabled,
                 enabled);
}

std::expected<void, std::string> update_history_auto_analyze_speakers_min_duration_ms(
    settings::SettingsService& settings, std::uint32_t min_duration_ms) {
    return store(settings, settings::field::history_auto_analyze_speakers_min_duration_ms,
                 command_frame::settings_frame::clamp_setting(min_duration_ms, kMinAutoAnalyzeMs,
                                                              kMaxAutoAnalyzeMs));
}

}  // namespace wim_dax::commands::history
