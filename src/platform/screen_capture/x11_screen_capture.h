#pragma once

// The screen-capture bridge over X11: the screen under the pointer read with XGetImage, its text
// recognised in process with libtesseract (the system's English data). The display named by
// DISPLAY is opened on first use and again after a lost connection; calls come from one thread.

#include <memory>
#include <mutex>

#include "platform/screen_capture/screen_capture_bridge.h"

namespace wim_dax::platform::screen_capture {

class X11ScreenCapture final : public ScreenCaptureBridge {
public:
    X11ScreenCapture();
    ~X11ScreenCapture() override;

    // Granted whenever the display opens: every X client may read the screen.
    bool has_screen_recording_permission() override;
    std::expected<std::optional<std::string>, std::string> capture_text(
        std::string_view quality, std::int32_t max_words, std::int32_t timeout_ms) override;
    std::expected<ScreenBitmap, std::string> capture_bitmap(std::int32_t timeout_ms) override;

private:
    struct State;
    std::expected<ScreenBitmap, std::string> grab();
    std::mutex busy_;
    std::unique_ptr<State> state_;
};

}  // namespace wim_dax::platform::screen_capture
