#pragma once

// What a screen-context capture asks of the desktop: whether it may read the screen, which
// display the user works on, that display's picture and the text on it.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen_capture/screen_reader.h"
#include "platform/screen_capture/x11_displays.h"

namespace wim_dax::platform::native_bridge {

inline constexpr std::string_view kRenderFailed =
    "Failed to render captured display image into a packed BGRA buffer.";

// A display's picture and where the pointer is on it, in the picture's pixels; none when the
// pointer is on another display.
struct DisplayPicture {
    screen_capture::ScreenBitmap bitmap;
    std::optional<screen_capture::PixelPoint> pointer;
};

class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    // Never prompts.
    virtual bool recording_permitted() = 0;
    // Why it may not, in the user's words.
    virtual std::string unavailable_reason() {
        return std::string(screen_capture::kNoScreenCapture);
    }
    virtual std::optional<screen_capture::DisplayArea> active_display() = 0;
    // The display's picture as packed BGRA, at most 2200 pixels on the longer side. Called on
    // the capture thread, one capture at a time.
    virtual std::expected<DisplayPicture, std::string> capture_display(
        const screen_capture::DisplayArea& display) = 0;
    // What can be read by the deadline, the text around the pointer first.
    virtual std::expected<screen_capture::TextReading, std::string> recognize_text(
        const DisplayPicture& picture, std::string_view quality,
        std::chrono::steady_clock::time_point deadline) = 0;
};

}  // namespace wim_dax::platform::native_bridge
