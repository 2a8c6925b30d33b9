/*
 * Offers one process-wide ScreenContextCapturer over an X11 screen source as plain C functions.
 * The two capture calls return records which the caller gives back to the matching release
 * function. Text and bitmap captures share the capturer and so its busy flag: while one kind runs,
 * a call for the other is refused.
 */
#include "platform/native_bridge/screen_context.h"

#include "platform/native_bridge/bridge_record.h"
#include "platform/native_bridge/screen_context_capture.h"
#include "platform/native_bridge/x11_screen_source.h"

namespace wim_dax::platform::native_bridge {
namespace {

// Made before the first capture and never torn down: a capture thread may still be running
// while the process ends.
ScreenContextCapturer& system_capturer() {
    // A local static is initialised once even if several threads make the first call together, so
    // they cannot end up with separate busy flags.
    static auto* capturer = new ScreenContextCapturer(make_x11_screen_source());
    return *capturer;
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge

extern "C" {

int32_t check_screen_recording_permission_apple(void) {
    return wim_dax::platform::native_bridge::system_capturer().check_permission();
}

ScreenContextCaptureResponse* capture_screen_context_apple(const char* quality, int32_t word_budget,
                                                           int32_t timeout_ms) {
    return wim_dax::platform::native_bridge::system_capturer().capture_text(quality, word_budget,
                                                                            timeout_ms);
}

// The member pointers tell the shared helper which fields own memory besides the record itself.
void free_screen_context_capture_response(ScreenContextCaptureResponse* response) {
    wim_dax::platform::native_bridge::release_bridge_record(
        response, &ScreenContextCaptureResponse::json, &ScreenContextCaptureResponse::error);
}

ScreenContextBitmapResponse* capture_screen_context_bitmap_apple(int32_t timeout_ms) {
    return wim_dax::platform::native_bridge::system_capturer().capture_bitmap(timeout_ms);
}

void free_screen_context_bitmap_response(ScreenContextBitmapResponse* response) {
    wim_dax::platform::native_bridge::release_bridge_record(
        response, &ScreenContextBitmapResponse::pixels, &ScreenContextBitmapResponse::error);
}

}  // extern "C"
