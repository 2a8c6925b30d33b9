#pragma once

// Deleting a meeting moves its folder whole into "deleted" under the meetings root, where it
// stays as a recoverable copy.

#include <expected>
#include <string>
#include <string_view>

#include "meeting_capture/meeting_manager.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::commands::meetings {

// Runs as a meeting operation; blocks on the file work.
std::expected<void, std::string> delete_meeting(meeting_capture::MeetingCaptureManager& manager,
                                                platform::EventSink& events, std::string_view id,
                                                bool confirmed);

}  // namespace wim_dax::commands::meetings
