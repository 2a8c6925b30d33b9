#pragma once

// At every start, meetings that a crash or a quit interrupted are brought back into a state the
// user can work with: their partial tracks become valid WAV files and their sessions say what
// happened.

#include <expected>
#include <string>

#include "platform/shell/app.h"

namespace wim_dax::app {

// Scans the meetings root once; ends at the first session that cannot be written or track that
// cannot be renamed (later meetings wait for the next start).
std::expected<void, std::string> recover_meetings();

// The body of the recovery thread: recover_meetings, then the end of the manager's
// recovery-in-progress mark, and a warning when the run needs attention.
void recover_interrupted_meetings(const shell::AppHandle& app);

}  // namespace wim_dax::app
