#pragma once

// The screen-capture service of the screen-context engine, answered by the bridge functions.

#include "platform/screen_capture/screen_capture_bridge.h"

namespace wim_dax::platform::native_bridge {

class BridgeScreenCapture final : public screen_capture::ScreenCaptureBridge {
public:
    bool has_screen_recording_permission() override;
    std::string unavailable_reason() override;
    std::expected<std::optional<std::string>, std::string> capture_text(
        std::string_view quality, std::int32_t max_words, std::int32_t timeout_ms) override;
    std::expected<screen_capture::ScreenBitmap, std::string> capture_bitmap(
        std::int32_t timeout_ms) override;
};

}  // namespace wim_dax::platform::native_bridge
