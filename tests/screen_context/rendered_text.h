#pragma once

// Frames that show a known line of text, drawn by ImageMagick in DejaVu Sans.

#include <filesystem>
#include <string>

#include "platform/screen_capture/screen_capture_bridge.h"

namespace wim_dax::screen_context::test {

// A BGRA frame of that size with `text` at 44 pt near the top left; empty pixels when
// ImageMagick is missing.
platform::screen_capture::ScreenBitmap render_text_frame(const std::string& text,
                                                         std::uint32_t width, std::uint32_t height);

// A PNG of the same picture, for a display's full-screen window.
bool write_text_png(const std::string& text, std::uint32_t width, std::uint32_t height,
                    const std::filesystem::path& png);

}  // namespace wim_dax::screen_context::test
