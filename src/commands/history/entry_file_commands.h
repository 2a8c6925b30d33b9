#pragma once

// An entry's files: the path of its recording, showing the recording or its exported Markdown
// file in the file manager, and starting a failed export again.

#include <cstdint>
#include <expected>
#include <string>

#include "history/history_manager.h"
#include "platform/opener/opener.h"

namespace wim_dax::commands::history {

// The recording's path whether or not a file is there; "Invalid file path" unless the name is
// one plain component.
std::expected<std::string, std::string> get_audio_file_path(
    const wim_dax::history::HistoryManager& manager, const std::string& file_name);
std::expected<void, std::string> reveal_history_recording_in_folder(
    const wim_dax::history::HistoryManager& manager, opener::Opener& opener,
    const std::string& file_name);
std::expected<void, std::string> retry_history_markdown_export(
    const wim_dax::history::HistoryManager& manager, std::int64_t id);
std::expected<void, std::string> reveal_history_markdown_export(
    const wim_dax::history::HistoryManager& manager, opener::Opener& opener, std::int64_t id);

}  // namespace wim_dax::commands::history
