#include "screen_context/screen_frame.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace wim_dax::screen_context {
namespace {

std::uint32_t scaled_side(std::uint32_t side, double scale, std::uint32_t limit) {
    const auto rounded = static_cast<std::uint32_t>(std::round(scale * side));
    return std::min(std::max(rounded, 1u), limit);
}

}  // namespace

RgbImage downscale_to_rgb(const ScreenBitmap& bitmap, settings::OcrQualityMode quality) {
    const std::uint32_t limit = 1280 + 640 * static_cast<std::uint32_t>(quality);
    const std::uint32_t longer = std::max(bitmap.width, bitmap.height);
    RgbImage image{.width = std::max(bitmap.width, 1u), .height = std::max(bitmap.height, 1u)};
    if (longer > limit) {
        const double scale = static_cast<double>(limit) / longer;
        image.width = scaled_side(bitmap.width, scale, limit);
        image.height = scaled_side(bitmap.height, scale, limit);
    }
    image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
    if (bitmap.width == 0 || bitmap.height == 0) {
        return image;
    }
    for (std::uint32_t j = 0; j < image.height; ++j) {
        const std::uint64_t row = std::min<std::uint64_t>(
            std::uint64_t{bitmap.height} * j / image.height, bitmap.height - 1);
        const std::uint64_t row_start = row * bitmap.bytes_per_row;
        // A short buffer leaves the remaining rows black.
        if (row_start + std::uint64_t{bitmap.width} * 4 > bitmap.pixels.size()) {
            break;
        }
        std::uint8_t* out = image.rgb.data() + std::size_t{j} * image.width * 3;
        for (std::uint32_t i = 0; i < image.width; ++i) {
            const std::uint64_t column = std::min<std::uint64_t>(
                std::uint64_t{bitmap.width} * i / image.width, bitmap.width - 1);
            const std::uint8_t* pixel = bitmap.pixels.data() + row_start + column * 4;
            out[i * 3] = pixel[2];
            out[i * 3 + 1] = pixel[1];
            out[i * 3 + 2] = pixel[0];
        }
    }
    return image;
}

std::string ppm_header(const RgbImage& image) {
    return fmt::format("P6\n{} {}\n255\n", image.width, image.height);
}

}  // namespace wim_dax::screen_context
