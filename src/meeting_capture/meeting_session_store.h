#pragma once

// "session.json" of a meeting folder, and the announcement of a changed session.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "meeting_capture/meeting_records.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::meeting_capture {

inline constexpr std::uint64_t kSessionLimitBytes = 65'536;
inline constexpr std::string_view kMeetingUpdatedEvent = "meeting-updated";

std::expected<MeetingSession, std::string> read_meeting_session(
    const std::filesystem::path& meeting_dir);

std::expected<void, std::string> write_meeting_session(const std::filesystem::path& meeting_dir,
                                                       const MeetingSession& session);

// {"id", "state", "session"} to every window; a failed send is ignored.
void emit_meeting_updated(platform::EventSink& events, const MeetingSession& session);

}  // namespace wim_dax::meeting_capture
