#pragma once

// A captured display bitmap and its conversion into the RGB image handed to tesseract.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen_capture/screen_capture_bridge.h"
#include "settings/settings_enums.h"

namespace wim_dax::screen_context {

using platform::screen_capture::ScreenBitmap;

struct RgbImage {
    std::vector<std::uint8_t> rgb;  // 3 bytes per pixel, rows top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The longer side capped at 1280, 1920 or 2560 pixels by quality; nearest-neighbour sampling.
RgbImage downscale_to_rgb(const ScreenBitmap& bitmap, settings::OcrQualityMode quality);

// "P6\n{width} {height}\n255\n".
std::string ppm_header(const RgbImage& image);

}  // namespace wim_dax::screen_context
