#pragma once

// The native meeting capture as the rest of meeting capture sees it. Every text the native side
// returns is copied and given back to it at once; none means it produced no answer.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/native_bridge/meeting_capture/meeting_capture.h"

namespace wim_dax::meeting_capture {

// The callback of a capture: track 0 the microphone, 1 the system audio; 16 kHz mono samples.
using MeetingSampleCallback = ::MeetingSampleCallback;

class MeetingCaptureBridge {
public:
    virtual ~MeetingCaptureBridge() = default;

    virtual std::optional<std::string> capabilities() = 0;
    // Returns at once; the system asks the user later, on its own.
    virtual void request_permissions() = 0;
    // Bytes free for the volume holding `path`, or -1 when it cannot be told.
    virtual std::int64_t available_space(const std::string& path) = 0;

    // Null when nothing can be captured; the handle stays valid until `release`.
    virtual void* start(std::uint64_t context, std::int32_t process_id,
                        const std::string& microphone_id, bool include_microphone,
                        MeetingSampleCallback callback) = 0;
    virtual std::optional<std::string> status(void* session) = 0;
    virtual void stop(void* session) = 0;
    virtual void release(void* session) = 0;
};

// Without a native capture: nothing is supported or started; free space comes from the file
// system.
class HeadlessMeetingBridge final : public MeetingCaptureBridge {
public:
    std::optional<std::string> capabilities() override;
    void request_permissions() override {}
    std::int64_t available_space(const std::string& path) override;
    void* start(std::uint64_t, std::int32_t, const std::string&, bool,
                MeetingSampleCallback) override {
        return nullptr;
    }
    std::optional<std::string> status(void*) override { return std::nullopt; }
    void stop(void*) override {}
    void release(void*) override {}
};

}  // namespace wim_dax::meeting_capture
