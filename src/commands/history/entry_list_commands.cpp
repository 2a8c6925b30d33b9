#include "commands/history/entry_list_commands.h"

#include <limits>

namespace wim_dax::commands::history {
namespace {

Json entries_json(const std::vector<wim_dax::history::HistoryEntry>& entries) {
    Json out = Json::array();
    for (const auto& entry : entries) {
        out.push_back(wim_dax::history::history_entry_to_json(entry));
    }
    return out;
}

Json history_entries_page_json(const wim_dax::history::HistoryEntriesPage& page) {
    Json out;
    out["entries"] = entries_json(page.entries);
    out["total"] = page.total;
    out["has_more"] = page.has_more;
    return out;
}

}  // namespace

std::expected<Json, std::string> get_history_entries(
    const wim_dax::history::HistoryManager& manager) {
    auto page = manager.get_history_entries_page(0, std::numeric_limits<std::int64_t>::max());
    if (!page) {
        return std::unexpected(page.error());
    }
    return entries_json(page->entries);
}

std::expected<Json, std::string> get_history_entries_page(
    const wim_dax::history::HistoryManager& manager, std::uint64_t offset, std::uint64_t limit) {
    auto page = manager.get_history_entries_page(offset, limit);
    if (!page) {
        return std::unexpected(page.error());
    }
    return history_entries_page_json(*page);
}

std::expected<Json, std::string> get_latest_history_entry(
    const wim_dax::history::HistoryManager& manager) {
    auto latest = manager.get_latest_entry();
    if (!latest) {
        return std::unexpected(latest.error());
    }
    if (!*latest) {
        return Json(nullptr);
    }
    return wim_dax::history::history_entry_to_json(**latest);
}

}  // namespace wim_dax::commands::history
