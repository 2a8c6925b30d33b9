#pragma once

// The native capture's answers read into their records.

#include <expected>
#include <string>

#include "meeting_capture/meeting_capture_bridge.h"
#include "meeting_capture/meeting_records.h"

namespace wim_dax::meeting_capture {

inline constexpr std::string_view kNoNativeResponse =
    "Native meeting capture returned no response.";

// Blocks; callers run it on a blocking worker.
std::expected<MeetingCapabilities, std::string> query_meeting_capabilities(
    MeetingCaptureBridge& bridge);

std::expected<NativeStatus, std::string> query_native_status(MeetingCaptureBridge& bridge,
                                                             void* session);

}  // namespace wim_dax::meeting_capture
