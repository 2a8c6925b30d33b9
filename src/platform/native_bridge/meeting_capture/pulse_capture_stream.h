#pragma once

#include <memory>
#include <vector>

#include "platform/audio/pulse_connection.h"
#include "platform/native_bridge/meeting_capture/capture_backend.h"

namespace wim_dax::platform::native_bridge {

// The tracks connect corked when started, learn their source's own format, and then run; the
// start completes once every track runs, or with the first failure.
std::unique_ptr<CaptureStream> make_pulse_capture_stream(
    std::shared_ptr<audio::PulseConnection> connection, std::vector<CaptureTrackPlan> tracks,
    std::shared_ptr<CaptureEvents> events);

}  // namespace wim_dax::platform::native_bridge
