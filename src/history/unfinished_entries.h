#pragma once

// The recordings that dictations left in the unfinished folder when the application ended
// before their entries were stored (a crash, a kill, a quit during the recording): each becomes
// an entry without text, marked unfinished, that the history page offers to transcribe again.

#include <cstddef>

#include "history/history_manager.h"

namespace wim_dax::history {

// Run at start, before any dictation writes there. A torn file gets its header finished; one
// that holds no audio is removed; one without a usable header stays, with a warning. Answers
// how many entries were stored.
std::size_t recover_unfinished_recordings(const HistoryManager& manager);

}  // namespace wim_dax::history
