#include "platform/native_bridge/capture_task.h"

#include "platform/log/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::platform::native_bridge {

std::optional<std::string> spawn_capture_thread(std::function<void()> body) {
    // Detached: the body shares its hand-over with the caller (see capture_task.h).
    auto started = threads::spawn_detached({.name = "screen-capture"}, std::move(body));
    if (!started) {
        return started.error();
    }
    return std::nullopt;
}

void log_capture_failure(const char* reason) {
    log::error("screen_context", "screen capture failed: {}", reason);
}

}  // namespace wim_dax::platform::native_bridge
