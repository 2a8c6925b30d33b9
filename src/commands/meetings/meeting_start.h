#pragma once

// `start_meeting`: the checks of a new recording, in order, then its start on the blocking pool.

#include <expected>
#include <string>

#include "commands/meetings/meeting_commands.h"
#include "meeting_capture/meeting_start.h"

namespace wim_dax::commands::meetings {

std::expected<meeting_capture::MeetingSession, std::string> start_meeting(
    const MeetingCommandServices& services, const meeting_capture::MeetingStartRequest& request);

}  // namespace wim_dax::commands::meetings
