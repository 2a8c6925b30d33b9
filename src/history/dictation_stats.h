#pragma once

// The figures of the dictation dashboard, counted from the whole history on every call.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "history/history_entry.h"
#include "history/history_manager.h"

namespace wim_dax::history {

struct DictationStats {
    std::uint64_t total_words = 0;
    std::uint64_t today_words = 0;
    std::uint32_t streak_days = 0;
    std::uint64_t unique_app_count = 0;
    std::uint64_t total_sessions = 0;
    std::optional<std::string> top_app_name;
    std::optional<std::string> top_app_bundle_id;
};

std::expected<DictationStats, std::string> get_dictation_stats(const HistoryManager& manager);

// The figures of these entries (newest first) at the time `now`.
DictationStats compute_dictation_stats(std::span<const HistoryEntry> entries, std::int64_t now);

// The app key of an entry: "bundle:{id}" or "name:{name}", trimmed, ASCII lower case.
std::optional<std::string> dictation_app_key(const HistoryEntry& entry);

nlohmann::ordered_json dictation_stats_to_json(const DictationStats& stats);

}  // namespace wim_dax::history
