/*
 * Forwards each bridge call to a plain function of the native layer, converting strings and flags
 * on the way. Sessions stay opaque pointers that start returns and that status, stop and release
 * pass on.
 */
#include "meeting_capture/native_meeting_bridge.h"

namespace wim_dax::meeting_capture {
namespace {

// Takes over a text the bridge handed out.
std::optional<std::string> taken(char* text) {
    if (!text) {
        return std::nullopt;
    }
    // Copied before the free, since the pointer is dead afterwards. Null is not freed; it becomes
    // an empty optional.
    std::string copy(text);
    meeting_capture_free_string_apple(text);
    return copy;
}

}  // namespace

std::optional<std::string> NativeMeetingBridge::capabilities() {
    return taken(meeting_capture_capabilities_apple());
}

void NativeMeetingBridge::request_permissions() {
    meeting_capture_request_permissions_apple();
}

std::int64_t NativeMeetingBridge::available_space(const std::string& path) {
    return meeting_capture_available_space_apple(path.c_str());
}

void* NativeMeetingBridge::start(std::uint64_t context, std::int32_t process_id,
                                 const std::string& microphone_id, bool include_microphone,
                                 MeetingSampleCallback callback) {
    // The character pointer belongs to microphone_id, so it is good only as long as the caller's
    // string lives.
    return meeting_capture_start_apple(context, process_id, microphone_id.c_str(),
                                       include_microphone ? 1 : 0, callback);
}

std::optional<std::string> NativeMeetingBridge::status(void* session) {
    return taken(meeting_capture_status_apple(session));
}

void NativeMeetingBridge::stop(void* session) {
    meeting_capture_stop_apple(session);
}

void NativeMeetingBridge::release(void* session) {
    meeting_capture_release_apple(session);
}

}  // namespace wim_dax::meeting_capture
