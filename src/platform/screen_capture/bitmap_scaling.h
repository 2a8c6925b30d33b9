#pragma once

// Smaller copies of a BGRA bitmap, each output pixel the area average of what it covers.

#include <cstdint>

#include "platform/screen_capture/screen_capture_bridge.h"

namespace wim_dax::platform::screen_capture {

// `width` and `height` at least 1 and no larger than the bitmap's.
ScreenBitmap scale_down_by_area(const ScreenBitmap& bitmap, std::uint32_t width,
                                std::uint32_t height);

// Scaled so that the longer side is at most `longest` pixels, each side rounded and at least 1;
// unchanged when it already fits.
ScreenBitmap cap_longer_side(ScreenBitmap bitmap, std::uint32_t longest);

}  // namespace wim_dax::platform::screen_capture
