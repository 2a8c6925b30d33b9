#include "platform/native_bridge/bridge_screen_capture.h"

#include <memory>

#include "platform/native_bridge/screen_context.h"
#include "platform/native_bridge/wlroots_screen_copy.h"

namespace wim_dax::platform::native_bridge {
namespace {

template <typename Record>
using Owned = std::unique_ptr<Record, void (*)(Record*)>;

std::string error_text(const char* error) {
    return error != nullptr ? error : "";
}

}  // namespace

bool BridgeScreenCapture::has_screen_recording_permission() {
    return check_screen_recording_permission_apple() == 1;
}

std::string BridgeScreenCapture::unavailable_reason() {
    return screen_unavailable_reason();
}

std::expected<std::optional<std::string>, std::string> BridgeScreenCapture::capture_text(
    std::string_view quality, std::int32_t max_words, std::int32_t timeout_ms) {
    const std::string quality_text(quality);
    const Owned<ScreenContextCaptureResponse> response(
        capture_screen_context_apple(quality_text.c_str(), max_words, timeout_ms),
        free_screen_context_capture_response);
    if (response->status != 1) {
        return std::unexpected(error_text(response->error));
    }
    if (response->json == nullptr) {
        return std::nullopt;
    }
    return std::string(response->json);
}

std::expected<screen_capture::ScreenBitmap, std::string> BridgeScreenCapture::capture_bitmap(
    std::int32_t timeout_ms) {
    const Owned<ScreenContextBitmapResponse> response(
        capture_screen_context_bitmap_apple(timeout_ms), free_screen_context_bitmap_response);
    if (response->status != 1) {
        return std::unexpected(error_text(response->error));
    }
    const std::size_t size = std::size_t{response->height} * response->bytes_per_row;
    return screen_capture::ScreenBitmap{
        .pixels = std::vector<std::uint8_t>(response->pixels, response->pixels + size),
        .width = response->width,
        .height = response->height,
        .bytes_per_row = response->bytes_per_row,
        .display_id = response->display_id,
        .captured_at_ms = response->captured_at_ms};
}

}  // namespace wim_dax::platform::native_bridge
