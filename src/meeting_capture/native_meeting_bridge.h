/*
 * Declares the Apple-side implementation of the capture bridge, a class without state of its own:
 * the session pointer from start is what links the later calls.
 */
#pragma once

#include "meeting_capture/meeting_capture_bridge.h"

namespace wim_dax::meeting_capture {

// The sound server's capture, through the bridge's plain functions.
class NativeMeetingBridge final : public MeetingCaptureBridge {
public:
    std::optional<std::string> capabilities() override;
    void request_permissions() override;
    std::int64_t available_space(const std::string& path) override;
    void* start(std::uint64_t context, std::int32_t process_id, const std::string& microphone_id,
                bool include_microphone, MeetingSampleCallback callback) override;
    // Empty when the native side hands back no text.
    std::optional<std::string> status(void* session) override;
    void stop(void* session) override;
    void release(void* session) override;
};

}  // namespace wim_dax::meeting_capture
