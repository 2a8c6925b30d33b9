#pragma once

// Dictations whose entries the history could not take before the application ended (a full
// data disk, a locked database), each kept as one file, "wim-dax-held-{timestamp}.json", with
// the entry's fields and its recording, until the next start stores it.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "history/history_manager.h"

namespace wim_dax::history {

// Where held dictations are kept, in order: "held-dictations" in the state folder, which lasts,
// then in the session's runtime folder, which is in memory and so has room when the disk is
// full, but is emptied at logout. Neither is on the data folder's disk unless the user put it
// there.
std::vector<std::filesystem::path> held_dictation_folders();

// Writes `request` (its time, none: now) to a new file in the first of `folders` that takes it,
// made private when missing; the file appears whole or not at all. Answers the file, or each
// folder's failure.
std::expected<std::filesystem::path, std::string> keep_held_dictation(
    const HistorySaveRequest& request, std::span<const std::filesystem::path> folders);

// Run at start: each kept dictation becomes its history entry, then its file goes; one already
// in the history (the application ended between the two) only loses its file. A file that
// cannot be read or stored stays for the next start, with a warning. Answers how many entries
// were stored.
std::size_t store_held_dictations(const HistoryManager& manager,
                                  std::span<const std::filesystem::path> folders);

}  // namespace wim_dax::history
