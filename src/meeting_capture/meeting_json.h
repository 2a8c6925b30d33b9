#pragma once

// The texts of the meeting records. Reading is strict: an object or an array of the fields in
// order, unknown keys read past, a repeated or missing key refused, nothing but white space
// after the value; every message ends with its line and column.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "meeting_capture/meeting_records.h"

namespace wim_dax::meeting_capture {

std::expected<MeetingSession, std::string> parse_meeting_session(std::string_view text);
std::expected<MeetingCapabilities, std::string> parse_meeting_capabilities(std::string_view text);
std::expected<NativeStatus, std::string> parse_native_status(std::string_view text);
std::expected<std::vector<MeetingSegment>, std::string> parse_meeting_segments(
    std::string_view text);

// The text of "session.json": every key in order, nulls written, two spaces per level, no line
// feed at the end.
std::string meeting_session_text(const MeetingSession& session);
// The text of "transcript.json" in the same form; "[]" when empty.
std::string meeting_segments_text(const std::vector<MeetingSegment>& segments);

// The records as command answers and event payloads carry them, keys in order.
nlohmann::ordered_json to_json(const MeetingSession& session);
nlohmann::ordered_json to_json(const std::vector<MeetingSession>& sessions);
nlohmann::ordered_json to_json(const MeetingCapabilities& capabilities);
nlohmann::ordered_json to_json(const MeetingDetail& detail);

}  // namespace wim_dax::meeting_capture
