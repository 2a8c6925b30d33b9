#pragma once

// Speaker labels of an entry: the analysis, whether the labels show, and the user's names.

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "history/history_manager.h"
#include "history/speaker_analysis.h"

namespace wim_dax::commands::history {

// The analysed entry as the pages get it.
std::expected<nlohmann::ordered_json, std::string> analyze_history_entry_speakers(
    const wim_dax::history::HistoryManager& manager, std::int64_t id);
std::expected<void, std::string> update_history_entry_speaker_labels_visible(
    const wim_dax::history::HistoryManager& manager, std::int64_t id, bool visible);
// Stores the names and relabels the stored transcript with them; answers the entry.
std::expected<nlohmann::ordered_json, std::string> update_history_entry_speaker_display_names(
    const wim_dax::history::HistoryManager& manager, std::int64_t id,
    const wim_dax::history::SpeakerDisplayNames& names);

}  // namespace wim_dax::commands::history
