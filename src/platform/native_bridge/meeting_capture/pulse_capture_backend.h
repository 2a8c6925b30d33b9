#pragma once

// Meeting capture on the sound server: record streams asking for 16 kHz mono floats, one of
// them a monitor of a single program's playback when one is chosen.

#include "platform/native_bridge/meeting_capture/capture_backend.h"

namespace wim_dax::platform::native_bridge {

class PulseCaptureBackend final : public CaptureBackend {
public:
    std::expected<CaptureContent, std::string> query_content() override;
    std::expected<bool, std::string> has_source(const CaptureContent& content,
                                                const std::string& microphone) override;
    std::unique_ptr<CaptureStream> make_stream(const CaptureContent& content,
                                               std::vector<CaptureTrackPlan> tracks,
                                               std::shared_ptr<CaptureEvents> events) override;
};

// The name the bridge's connections give the server.
inline constexpr const char* kMeetingClientName = "Wim Dax";

}  // namespace wim_dax::platform::native_bridge
