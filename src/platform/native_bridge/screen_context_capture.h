#pragma once

// The screen-context bridge over a screen source: the checks every capture makes, the guard
// that lets one capture run at a time across both kinds, and the bounded wait for the capture
// thread. The C functions use one of these over the X11 screen for the whole process.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/native_bridge/screen_context.h"
#include "platform/native_bridge/screen_source.h"

namespace wim_dax::platform::native_bridge {

class ScreenContextCapturer {
public:
    explicit ScreenContextCapturer(std::shared_ptr<ScreenSource> source);

    std::int32_t check_permission();
    ScreenContextCaptureResponse* capture_text(const char* quality, std::int32_t word_budget,
                                               std::int32_t timeout_ms);
    ScreenContextBitmapResponse* capture_bitmap(std::int32_t timeout_ms);

private:
    // Permission, active display and guard, in that order; the display or the failure text.
    std::expected<screen_capture::DisplayArea, std::string> begin_capture();

    std::shared_ptr<ScreenSource> source_;
    // Held from a call's start until its capture thread ends, which may be after the call.
    std::shared_ptr<std::atomic<bool>> busy_;
};

}  // namespace wim_dax::platform::native_bridge
