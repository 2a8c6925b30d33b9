#pragma once

// Listing and reading meetings from their folders; neither consults the manager.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "meeting_capture/meeting_records.h"
#include "platform/opener/opener.h"

namespace wim_dax::commands::meetings {

// Every readable meeting, newest first; equal times keep the folder's order.
std::expected<std::vector<meeting_capture::MeetingSession>, std::string> list_meetings();

std::expected<meeting_capture::MeetingDetail, std::string> read_meeting(std::string_view id);

// Shows the meeting's "session.json" in the file manager.
std::expected<void, std::string> reveal_meeting(opener::Opener& opener, std::string_view id);

}  // namespace wim_dax::commands::meetings
