#pragma once

// Retrying a failed Markdown export from the settings snapshot stored with the entry, and
// forgetting the export folder's stored authorization.

#include <expected>
#include <string>

#include "history/history_entry.h"
#include "history/history_manager.h"

namespace wim_dax::history {

// Claims the entry (only one retry of an entry runs at a time) and queues its export; the
// outcome reaches the row later.
std::expected<void, std::string> retry_failed_markdown_exports(const HistoryManager& manager,
                                                               const HistoryEntry& entry);

// Removes "markdown-export-bookmark" from the data directory; a missing file is fine.
std::expected<void, std::string> clear_markdown_export_bookmark();

}  // namespace wim_dax::history
