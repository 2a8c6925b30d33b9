/*
 * Shrinks a bitmap by averaging, for each output pixel, the input pixels its area covers.
 * `cap_longer_side` picks the target size and hands over to `scale_down_by_area`, which takes the
 * weights for each side from `spans` and applies them in two passes, first along the rows into a
 * float buffer, then down the columns. Values are rounded to bytes only at the end of the second
 * pass, so the first adds no rounding of its own to whole levels.
 */
#include "platform/screen_capture/bitmap_scaling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace wim_dax::platform::screen_capture {
namespace {

// The input pixels one output pixel covers along one side, with the share of each.
struct Span {
    std::uint32_t first = 0;
    std::vector<float> weights;
};

// Cuts `in` pixels into `out` equal stretches whose weights add up to about 1. For 5 into 2 the
// scale is 2.5: the first span starts at 0 with weights 0.4, 0.4, 0.2, the second at 2 with 0.2,
// 0.4, 0.4, so pixel 2 is shared between them.
std::vector<Span> spans(std::uint32_t in, std::uint32_t out) {
    const double scale = static_cast<double>(in) / out;
    std::vector<Span> result(out);
    for (std::uint32_t o = 0; o < out; ++o) {
        const double low = o * scale;
        // Capped at `in`, so rounding in the product cannot make a span reach past the last pixel.
        const double high = std::min<double>((o + 1) * scale, in);
        Span& span = result[o];
        span.first = static_cast<std::uint32_t>(low);
        const auto last = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(high)), in);
        for (std::uint32_t i = span.first; i < last; ++i) {
            const double cover = std::min<double>(high, i + 1) - std::max<double>(low, i);
            span.weights.push_back(static_cast<float>(cover / scale));
        }
    }
    return result;
}

}  // namespace

ScreenBitmap scale_down_by_area(const ScreenBitmap& bitmap, std::uint32_t width,
                                std::uint32_t height) {
    const std::vector<Span> across = spans(bitmap.width, width);
    const std::vector<Span> down = spans(bitmap.height, height);
    // Rows first: every input row narrowed to `width` pixels of four float channels.
    std::vector<float> narrowed(std::size_t{bitmap.height} * width * 4);
    for (std::uint32_t row = 0; row < bitmap.height; ++row) {
        const std::uint8_t* in = bitmap.pixels.data() + std::size_t{row} * bitmap.bytes_per_row;
        float* out = narrowed.data() + std::size_t{row} * width * 4;
        for (std::uint32_t column = 0; column < width; ++column) {
            const Span& span = across[column];
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                const std::uint8_t* pixel = in + (span.first + k) * 4;
                for (int c = 0; c < 4; ++c) {
                    out[column * 4 + c] += span.weights[k] * pixel[c];
                }
            }
        }
    }
    // The copy carries the display id and capture time over.
    ScreenBitmap scaled = bitmap;
    scaled.width = width;
    scaled.height = height;
    scaled.bytes_per_row = width * 4;
    scaled.pixels.assign(std::size_t{height} * scaled.bytes_per_row, 0);
    std::vector<float> sum(std::size_t{width} * 4);
    for (std::uint32_t row = 0; row < height; ++row) {
        std::ranges::fill(sum, 0.0f);
        const Span& span = down[row];
        for (std::size_t k = 0; k < span.weights.size(); ++k) {
            const float* in = narrowed.data() + (span.first + k) * width * 4;
            for (std::size_t i = 0; i < sum.size(); ++i) {
                sum[i] += span.weights[k] * in[i];
            }
        }
        std::uint8_t* out = scaled.pixels.data() + std::size_t{row} * scaled.bytes_per_row;
        for (std::size_t i = 0; i < sum.size(); ++i) {
            // Float weights may add up to slightly less than 1, so white can arrive as 254.99;
            // rounding gives 255 where a plain cast would give 254.
            out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[i]), 0L, 255L));
        }
    }
    return scaled;
}

ScreenBitmap cap_longer_side(ScreenBitmap bitmap, std::uint32_t longest) {
    const std::uint32_t longer = std::max(bitmap.width, bitmap.height);
    if (longer <= longest) {
        return bitmap;
    }
    const double factor = static_cast<double>(longest) / longer;
    // 3000 by 2000 capped at 1000 gives a factor of 1/3 and sides of 1000 and 667. The short side
    // of a very thin picture could round to 0, hence the floor of 1.
    const auto side = [&](std::uint32_t length) {
        return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(factor * length)));
    };
    return scale_down_by_area(bitmap, side(bitmap.width), side(bitmap.height));
}

}  // namespace wim_dax::platform::screen_capture
