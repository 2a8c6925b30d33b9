#include "history/dictation_stats.h"

#include <limits>
#include <map>
#include <set>

#include "bindings/json/json_writer.h"
#include "history/history_record_fields.h"
#include "history/local_time.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/words.h"

namespace wim_dax::history {
namespace {

struct AppTally {
    std::uint64_t sessions = 0;
    std::optional<std::string> name;
    std::optional<std::string> bundle_id;
};

std::optional<std::string> non_empty_key(std::string_view prefix,
                                         const std::optional<std::string>& value) {
    if (!value) {
        return std::nullopt;
    }
    const auto trimmed = text::trim(*value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(prefix) + text::to_lower_ascii(trimmed);
}

}  // namespace

std::optional<std::string> dictation_app_key(const HistoryEntry& entry) {
    if (!entry.screen_context_metadata) {
        return std::nullopt;
    }
    const auto& metadata = *entry.screen_context_metadata;
    if (auto key = non_empty_key("bundle:", metadata.active_app_bundle_id)) {
        return key;
    }
    return non_empty_key("name:", metadata.active_app_name);
}

DictationStats compute_dictation_stats(std::span<const HistoryEntry> entries, std::int64_t now) {
    DictationStats stats;
    const std::int64_t start_of_today = start_of_local_day(now);
    std::set<std::int64_t> days;
    std::map<std::string, AppTally> apps;
    for (const auto& entry : entries) {
        const std::string& text =
            entry.post_processed_text ? *entry.post_processed_text : entry.transcription_text;
        const std::uint64_t words = text::word_count(text);
        stats.total_words += words;
        if (entry.timestamp >= start_of_today) {
            stats.today_words += words;
        }
        if (const auto local = to_local_time(entry.timestamp)) {
            days.insert(local->day_number());
        }
        if (auto key = dictation_app_key(entry)) {
            auto [tally, first] = apps.try_emplace(std::move(*key));
            if (first) {
                tally->second.name = entry.screen_context_metadata->active_app_name;
                tally->second.bundle_id = entry.screen_context_metadata->active_app_bundle_id;
            }
            ++tally->second.sessions;
        }
    }
    if (const auto today = to_local_time(now)) {
        for (std::int64_t day = today->day_number(); days.contains(day); --day) {
            if (stats.streak_days == std::numeric_limits<std::uint32_t>::max()) {
                break;
            }
            ++stats.streak_days;
        }
    }
    stats.unique_app_count = apps.size();
    stats.total_sessions = entries.size();
    const AppTally* top = nullptr;
    for (const auto& [key, tally] : apps) {
        if (top == nullptr || tally.sessions > top->sessions) {
            top = &tally;
        }
    }
    if (top != nullptr) {
        stats.top_app_name = top->name;
        stats.top_app_bundle_id = top->bundle_id;
    }
    return stats;
}

std::expected<DictationStats, std::string> get_dictation_stats(const HistoryManager& manager) {
    auto entries = manager.get_statistics_entries();
    if (!entries) {
        return std::unexpected(entries.error());
    }
    return compute_dictation_stats(*entries, now_seconds());
}

nlohmann::ordered_json dictation_stats_to_json(const DictationStats& stats) {
    return *bindings::write_json_value(stats);
}

}  // namespace wim_dax::history
