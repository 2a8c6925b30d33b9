#pragma once

// One display's rectangle of the root window read from the X server (MIT-SHM when the server
// offers it), and its pixels as packed BGRA.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "platform/screen_capture/screen_capture_bridge.h"
#include "platform/screen_capture/x11_displays.h"

namespace wim_dax::platform::screen_capture {

// The pixels as the server sent them, with what is needed to read them.
struct RawScreenImage {
    std::vector<std::uint8_t> data;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytes_per_line = 0;
    int bits_per_pixel = 0;
    int depth = 0;
    int visual_class = 0;
    unsigned long red_mask = 0;
    unsigned long green_mask = 0;
    unsigned long blue_mask = 0;
    bool msb_first = false;
};

// The cursor is never part of the image. Fails with kDisplayUnavailable when the area does not
// lie within the root, or the server refuses it or answers with an image of another size.
std::expected<RawScreenImage, std::string> grab_display_area(::Display* display,
                                                             const DisplayArea& area);

// Alpha 255; none for a visual other than 24- or 32-bit TrueColor in 32-bit pixels, or for
// data that does not hold its rows.
std::optional<ScreenBitmap> render_packed_bgra(const RawScreenImage& image);

}  // namespace wim_dax::platform::screen_capture
