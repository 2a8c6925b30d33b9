/*
 * Converts the meeting records to and from JSON by handing them to the generic readers and writers
 * in bindings. The parse functions share one template, and so do the to_json overloads; the two
 * text functions call the text writer directly, since they need an indented layout. The record
 * field tables must be included here, because these templates are instantiated in this file.
 */
#include "meeting_capture/meeting_json.h"

#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "meeting_capture/meeting_record_fields.h"

namespace wim_dax::meeting_capture {
namespace {

// T appears only in the return type, so each caller has to name it.
template <typename T>
std::expected<T, std::string> parse_whole(std::string_view text) {
    return bindings::read_json_text<T>(text);
}

// The records hold no paths, so writing them cannot fail.
template <typename T>
nlohmann::ordered_json value_of(const T& value) {
    // Dereferenced without a check: on an expected that holds an error this is undefined
    // behaviour, so a new field whose writing can fail needs a check here and in the two text
    // functions.
    return *bindings::write_json_value(value);
}

}  // namespace

std::expected<MeetingSession, std::string> parse_meeting_session(std::string_view text) {
    return parse_whole<MeetingSession>(text);
}

std::expected<MeetingCapabilities, std::string> parse_meeting_capabilities(std::string_view text) {
    return parse_whole<MeetingCapabilities>(text);
}

std::expected<NativeStatus, std::string> parse_native_status(std::string_view text) {
    return parse_whole<NativeStatus>(text);
}

// The top-level value is the list itself, matching what meeting_segments_text writes.
std::expected<std::vector<MeetingSegment>, std::string> parse_meeting_segments(
    std::string_view text) {
    return parse_whole<std::vector<MeetingSegment>>(text);
}

std::string meeting_session_text(const MeetingSession& session) {
    return *bindings::write_json_text(session, bindings::JsonForm::Declared,
                                      bindings::JsonLayout::Indented);
}

std::string meeting_segments_text(const std::vector<MeetingSegment>& segments) {
    return *bindings::write_json_text(segments, bindings::JsonForm::Declared,
                                      bindings::JsonLayout::Indented);
}

// These overloads take one argument and return the value, so they are not the two-argument to_json
// hook that nlohmann::json looks up for its own conversions.
nlohmann::ordered_json to_json(const MeetingSession& session) {
    return value_of(session);
}

nlohmann::ordered_json to_json(const std::vector<MeetingSession>& sessions) {
    return value_of(sessions);
}

nlohmann::ordered_json to_json(const MeetingCapabilities& capabilities) {
    return value_of(capabilities);
}

nlohmann::ordered_json to_json(const MeetingDetail& detail) {
    return value_of(detail);
}

}  // namespace wim_dax::meeting_capture
