#include "meeting_capture/meeting_capture_bridge.h"

#include <sys/statvfs.h>

namespace wim_dax::meeting_capture {

std::optional<std::string> HeadlessMeetingBridge::capabilities() {
    return std::string(
        R"({"supported":false,"screen_permission":false,"microphone_permission":false,)"
        R"("applications":[],"microphones":[]})");
}

std::int64_t HeadlessMeetingBridge::available_space(const std::string& path) {
    struct statvfs volume {};
    if (::statvfs(path.c_str(), &volume) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(volume.f_bavail) * static_cast<std::int64_t>(volume.f_frsize);
}

}  // namespace wim_dax::meeting_capture
