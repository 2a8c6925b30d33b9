#pragma once

// Frames that show a known line of text, drawn by ImageMagick in DejaVu Sans.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/screen_capture/screen_capture_bridge.h"

namespace wim_dax::screen_context::test {

// A BGRA frame of that size with `text` at 44 pt near the top left; empty pixels when
// ImageMagick is missing. At another size the first line's baseline is 30 pixels down and each
// further line about 1.2 sizes lower (17 pixels at 14 pt).
platform::screen_capture::ScreenBitmap render_text_frame(const std::string& text,
                                                         std::uint32_t width, std::uint32_t height,
                                                         int point_size = 44);

// Five short lines of words that appear nowhere else, one for each new screen of a test.
inline const std::vector<std::string> kKnownLines = {
    "Zephyr invoices on Thursday", "Marigold shipment is late", "Copper kettles sold out",
    "Velvet curtains need hooks", "Granite samples in the lab"};

// 56 lines of 14 pt words across a 1600 x 1000 frame, as a busy screen shows; line `row` is
// `line` alone, its middle `dense_row_middle(row)` pixels from the top.
std::string dense_page(const std::string& line, int row);
constexpr int dense_row_middle(int row) {
    return 26 + 17 * row;
}

// A PNG of the same picture, for a display's full-screen window.
bool write_text_png(const std::string& text, std::uint32_t width, std::uint32_t height,
                    const std::filesystem::path& png);

}  // namespace wim_dax::screen_context::test
