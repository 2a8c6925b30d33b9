/*
 * Decodes a picture file with Leptonica and repacks it as opaque BGRA without row padding. The
 * file is loaded, converted to 32 bits per pixel whatever its own depth, then copied pixel by
 * pixel into the bitmap; a failure in either of the first two steps gives the same error text.
 */
#include "platform/screen_capture/picture_file.h"

#include <leptonica/allheaders.h>

#include <memory>

namespace wim_dax::platform::screen_capture {
namespace {

struct PixDeleter {
    // `pixDestroy` takes the address of the pointer because it also sets it to null; here that is
    // only the local copy.
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using Pix = std::unique_ptr<PIX, PixDeleter>;

}  // namespace

std::expected<ScreenBitmap, std::string> read_picture_file(const std::filesystem::path& path) {
    Pix read(pixRead(path.c_str()));
    Pix rgb(read ? pixConvertTo32(read.get()) : nullptr);
    if (!rgb) {
        return std::unexpected("The picture " + path.string() + " could not be read.");
    }
    const auto width = pixGetWidth(rgb.get());
    const auto height = pixGetHeight(rgb.get());
    const auto words_per_line = pixGetWpl(rgb.get());
    const l_uint32* data = pixGetData(rgb.get());
    ScreenBitmap bitmap{.width = static_cast<std::uint32_t>(width),
                        .height = static_cast<std::uint32_t>(height),
                        .bytes_per_row = static_cast<std::uint32_t>(width) * 4,
                        .display_id = 1};
    bitmap.pixels.resize(std::size_t(bitmap.bytes_per_row) * bitmap.height);
    for (l_int32 y = 0; y < height; ++y) {
        // Leptonica counts its line stride in 32-bit words, not bytes, so it is added to a word
        // pointer.
        const l_uint32* line = data + std::size_t(y) * words_per_line;
        std::uint8_t* out = bitmap.pixels.data() + std::size_t(y) * bitmap.bytes_per_row;
        for (l_int32 x = 0; x < width; ++x) {
            // Leptonica keeps a pixel as one word, red in its highest byte.
            const l_uint32 word = line[x];
            out[x * 4 + 0] = static_cast<std::uint8_t>(word >> L_BLUE_SHIFT);
            out[x * 4 + 1] = static_cast<std::uint8_t>(word >> L_GREEN_SHIFT);
            out[x * 4 + 2] = static_cast<std::uint8_t>(word >> L_RED_SHIFT);
            out[x * 4 + 3] = 255;
        }
    }
    return bitmap;
}

}  // namespace wim_dax::platform::screen_capture
