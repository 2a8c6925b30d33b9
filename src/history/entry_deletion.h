#pragma once

// Deleting one entry at the user's request.

#include <cstdint>
#include <expected>
#include <string>

#include "history/history_manager.h"

namespace wim_dax::history {

// Deletes the row, then its recording, and announces `history-updated`. An id without a row
// still succeeds and announces; a failed row deletion leaves row and recording in place.
std::expected<void, std::string> delete_history_entry(const HistoryManager& manager,
                                                      std::int64_t id);

}  // namespace wim_dax::history
