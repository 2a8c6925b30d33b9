/*
 * Asks the capture bridge for its text answers and parses them into records; no answer at all
 * becomes kNoNativeResponse.
 */
#include "meeting_capture/native_answers.h"

#include "meeting_capture/meeting_json.h"

namespace wim_dax::meeting_capture {

std::expected<MeetingCapabilities, std::string> query_meeting_capabilities(
    MeetingCaptureBridge& bridge) {
    const auto text = bridge.capabilities();
    // An empty optional is not the same as an empty text, which still goes to the parser.
    if (!text) {
        return std::unexpected(std::string(kNoNativeResponse));
    }
    return parse_meeting_capabilities(*text);
}

std::expected<NativeStatus, std::string> query_native_status(MeetingCaptureBridge& bridge,
                                                             void* session) {
    const auto text = bridge.status(session);
    if (!text) {
        return std::unexpected(std::string(kNoNativeResponse));
    }
    return parse_native_status(*text);
}

}  // namespace wim_dax::meeting_capture
