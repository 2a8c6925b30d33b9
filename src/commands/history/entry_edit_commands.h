#pragma once

// Changes the history page makes to one entry: the saved flag, the recognised text, the title.

#include <cstdint>
#include <expected>
#include <string>

#include "history/history_manager.h"

namespace wim_dax::commands::history {

std::expected<void, std::string> toggle_history_entry_saved(
    const wim_dax::history::HistoryManager& manager, std::int64_t id);
// Stored as given; no event, since the page that edits the text already shows it.
std::expected<void, std::string> update_history_entry_transcription(
    const wim_dax::history::HistoryManager& manager, std::int64_t id, const std::string& text);
// A blank title brings back the one derived from the entry's texts.
std::expected<void, std::string> update_history_entry_display_title(
    const wim_dax::history::HistoryManager& manager, std::int64_t id, const std::string& title);

}  // namespace wim_dax::commands::history
