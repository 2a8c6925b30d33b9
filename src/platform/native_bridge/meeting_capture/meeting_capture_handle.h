#pragma once

// What a meeting capture handle is: the caller's one reference to its capture.

#include <memory>

#include "platform/native_bridge/meeting_capture/capture_backend.h"
#include "platform/native_bridge/meeting_capture/meeting_stream.h"

namespace wim_dax::platform::native_bridge {

struct MeetingCaptureHandle {
    std::shared_ptr<MeetingStream> stream;
};

// As meeting_capture_start_apple, over the given sound server and sleep notices.
void* start_meeting_capture(MeetingStartRequest request, MeetingCaptureSeams seams);

}  // namespace wim_dax::platform::native_bridge
