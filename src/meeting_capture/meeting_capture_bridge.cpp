/*
 * Answers for a bridge that captures nothing: a fixed JSON text with no support, permissions or
 * devices, but the real free space of the volume.
 */
#include "meeting_capture/meeting_capture_bridge.h"

#include "platform/posix/volume_space.h"

namespace wim_dax::meeting_capture {

std::optional<std::string> HeadlessMeetingBridge::capabilities() {
    return std::string(
        R"({"supported":false,"screen_permission":false,"microphone_permission":false,)"
        R"("applications":[],"microphones":[]})");
}

std::int64_t HeadlessMeetingBridge::available_space(const std::string& path) {
    return posix::available_space(path.c_str());
}

}  // namespace wim_dax::meeting_capture
