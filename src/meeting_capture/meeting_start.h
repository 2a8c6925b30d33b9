#pragma once

// The part of a meeting start that touches the disk: the meeting folder, its first record and
// the storage thread that records into it.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "meeting_capture/meeting_recording.h"

namespace wim_dax::meeting_capture {

struct MeetingStartRequest {
    std::string title;
    std::int32_t process_id = 0;  // 0: all system audio
    std::string microphone_id;
    bool include_microphone = true;
};

inline constexpr std::string_view kAllSystemAudio = "All system audio";

std::string new_meeting_id();

// Trimmed, at most 120 characters; "Meeting" when nothing is left.
std::string meeting_title(std::string_view title);

// Blocks; the recording goes on on the "meeting-storage" thread after it returns.
std::expected<MeetingSession, std::string> start_meeting_recording(
    const MeetingRecordingServices& services, const std::string& id,
    const MeetingStartRequest& request, const std::string& source_name,
    const std::shared_ptr<ActiveMeeting>& meeting);

}  // namespace wim_dax::meeting_capture
