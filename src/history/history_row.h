#pragma once

// Turning a result row of `transcription_history` into a HistoryEntry, and the column forms of
// the values that are stored as JSON.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "history/history_entry.h"
#include "history/history_schema.h"
#include "platform/sqlite/sqlite.h"

namespace wim_dax::history {

// Finds the entry columns of a statement by name once, then reads row after row. Reading never
// fails: a missing column, another storage class or a NULL in a required column gives the
// field's fallback.
class HistoryRowReader {
public:
    explicit HistoryRowReader(const sqlite::Statement& statement);

    HistoryEntry read(const sqlite::Statement& statement) const;

private:
    std::array<std::optional<int>, kHistoryEntryColumnCount> columns_;
};

// Reads the current row of a statement that selected HISTORY_ENTRY_COLUMNS.
HistoryEntry map_history_row(const sqlite::Statement& statement);

// The JSON array text, or none for an empty list.
std::optional<std::string> dictionary_hits_column(const std::vector<std::string>& hits);

}  // namespace wim_dax::history
