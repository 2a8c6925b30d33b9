/*
 * Puts the C functions of the bridge on top of MeetingStream. A start turns the C arguments into a
 * MeetingStartRequest, joins it with the real sound server and logind, and returns a
 * heap-allocated handle holding a shared reference to the stream. Status, stop and release cast
 * that pointer back, so they need a non-null handle that has not been released.
 */
#include "platform/native_bridge/meeting_capture/meeting_capture.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/native_bridge/meeting_capture/logind_sleep_notices.h"
#include "platform/native_bridge/meeting_capture/meeting_capabilities.h"
#include "platform/native_bridge/meeting_capture/meeting_capture_handle.h"
#include "platform/native_bridge/meeting_capture/pulse_capture_backend.h"
#include "platform/posix/volume_space.h"

namespace wim_dax::platform::native_bridge {

MeetingCaptureSeams system_meeting_capture_seams() {
    return {.backend = std::make_shared<PulseCaptureBackend>(),
            .sleep = std::make_shared<LogindSleepNotices>()};
}

void* start_meeting_capture(MeetingStartRequest request, MeetingCaptureSeams seams) {
    try {
        auto stream = MeetingStream::start(std::move(request), std::move(seams));
        return stream ? new MeetingCaptureHandle{std::move(stream)} : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace wim_dax::platform::native_bridge

using wim_dax::platform::native_bridge::MeetingCaptureHandle;

extern "C" {

void* meeting_capture_start_apple(uint64_t context, int32_t process_id, const char* microphone_id,
                                  int32_t include_microphone, MeetingSampleCallback callback) {
    // Building the request and the seams allocates before start_meeting_capture is entered, so its
    // own handler cannot catch a failure there.
    try {
        return wim_dax::platform::native_bridge::start_meeting_capture(
            {.context = context,
             .process_id = process_id,
             .microphone_id = microphone_id ? microphone_id : "",
             .include_microphone = include_microphone != 0,
             .callback = callback},
            wim_dax::platform::native_bridge::system_meeting_capture_seams());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

char* meeting_capture_status_apple(void* handle) {
    return static_cast<MeetingCaptureHandle*>(handle)->stream->status();
}

void meeting_capture_stop_apple(void* handle) {
    static_cast<MeetingCaptureHandle*>(handle)->stream->stop();
}

void meeting_capture_release_apple(void* handle) {
    auto* owned = static_cast<MeetingCaptureHandle*>(handle);
    // Deleting the handle only drops a reference. The stop step is queued first and holds its own,
    // so the stream outlives the handle until that step has run. An earlier stop does no harm, as
    // a repeated one is ignored while the first is pending.
    owned->stream->stop();
    delete owned;
}

void meeting_capture_free_string_apple(char* text) {
    // Matches the strdup that makes the status and capabilities texts; null is accepted.
    std::free(text);
}

char* meeting_capture_capabilities_apple(void) {
    try {
        return ::strdup(wim_dax::platform::native_bridge::meeting_capabilities_text().c_str());
    } catch (...) {
        return nullptr;
    }
}

void meeting_capture_request_permissions_apple(void) {
    // Nothing to ask: this system has no permission for recording sound.
}

int64_t meeting_capture_available_space_apple(const char* path) {
    return path ? wim_dax::posix::available_space(path) : -1;
}

}  // extern "C"
