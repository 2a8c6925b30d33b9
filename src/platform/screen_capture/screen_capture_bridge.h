#pragma once

// Pictures of the display under the mouse pointer, and their text as the platform recognises
// it. One capture runs at a time; a second one at once fails.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::platform::screen_capture {

// Packed BGRA, 4 bytes per pixel, `height` rows of `bytes_per_row` bytes.
struct ScreenBitmap {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytes_per_row = 0;
    std::uint32_t display_id = 0;
    std::int64_t captured_at_ms = 0;
};

// No route to the screen at all (weston, say): nothing the user could grant.
inline constexpr std::string_view kNoScreenCapture =
    "Wim Dax cannot read this screen: screen capture needs an X11 display, a "
    "wlroots compositor with grim or a desktop portal that takes screenshots, and "
    "this session offers none of them.";
// A wlroots desktop offers its screen to grim alone.
inline constexpr std::string_view kGrimMissing =
    "Screen Context reads this desktop's screen with grim, which is not installed: install grim "
    "(for example with \"sudo apt install grim\") and Screen Context can read it.";

// A failure that lasts until the user acts (grants a permission, installs a program), which a
// retry soon after cannot mend.
inline bool lasting_capture_failure(std::string_view error) {
    return error.find("permission") != std::string_view::npos || error == kNoScreenCapture ||
           error == kGrimMissing;
}
inline constexpr std::string_view kDisplayUnavailable =
    "Active display was unavailable for capture.";
inline constexpr std::string_view kCaptureInProgress =
    "A screen context capture is already in progress.";

class ScreenCaptureBridge {
public:
    virtual ~ScreenCaptureBridge() = default;
    virtual bool has_screen_recording_permission() = 0;
    // Why the screen cannot be read, in the user's words, when it cannot.
    virtual std::string unavailable_reason() { return std::string(kNoScreenCapture); }
    // The payload JSON of the recognised text ({display_id, captured_at_ms, snippets}); none
    // on a success without text. `quality` is "fast", "balanced" or "accurate"; `max_words`
    // below 1 means no limit.
    virtual std::expected<std::optional<std::string>, std::string> capture_text(
        std::string_view quality, std::int32_t max_words, std::int32_t timeout_ms) = 0;
    virtual std::expected<ScreenBitmap, std::string> capture_bitmap(std::int32_t timeout_ms) = 0;
};

}  // namespace wim_dax::platform::screen_capture
