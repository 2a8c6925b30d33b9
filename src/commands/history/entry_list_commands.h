#pragma once

// The history's entries as the pages read them: all, one page, the newest.

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "history/history_manager.h"

namespace wim_dax::commands::history {

using Json = nlohmann::ordered_json;

std::expected<Json, std::string> get_history_entries(
    const wim_dax::history::HistoryManager& manager);
// {"entries": [...], "total": n, "has_more": b}.
std::expected<Json, std::string> get_history_entries_page(
    const wim_dax::history::HistoryManager& manager, std::uint64_t offset, std::uint64_t limit);
// The entry, or null for an empty history.
std::expected<Json, std::string> get_latest_history_entry(
    const wim_dax::history::HistoryManager& manager);

}  // namespace wim_dax::commands::history
