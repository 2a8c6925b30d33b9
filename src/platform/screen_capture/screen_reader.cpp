/*
 * Reads a display's text in growing areas and remembers what it read under hashes of the pixels.
 * `read` lists the areas, answers from memory if the whole picture or this cut-short view is
 * known, and otherwise passes one area after another to `read_area`. Each fresh complete reading
 * there updates the time per pixel, from which `fits` judges whether the next area can still be
 * read before the deadline. The free functions find the line at the pointer by looking for rows
 * and columns of a single colour. The memories and the time per pixel carry over from call to
 * call.
 */
#include "platform/screen_capture/screen_reader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace wim_dax::platform::screen_capture {
namespace {

using Clock = std::chrono::steady_clock;

// The bitmap's size and the area's place go into the key because remembered boxes are normalised
// to the whole bitmap: the same pixels elsewhere need other boxes.
std::uint64_t place_key(const ScreenBitmap& bitmap, const PixelRect& area) {
    std::uint64_t key = 14695981039346656037ULL;
    for (std::uint32_t part :
         {bitmap.width, bitmap.height, area.x, area.y, area.width, area.height}) {
        key = (key ^ part) * 1099511628211ULL;
    }
    return key;
}

// The area's place and pixels; the same pictures have the same key.
std::uint64_t area_key(const ScreenBitmap& bitmap, const PixelRect& area) {
    std::uint64_t key = place_key(bitmap, area);
    const auto* bytes = reinterpret_cast<const char*>(bitmap.pixels.data());
    // Hashing row by row leaves out any padding at the row ends, and multiplying before each row
    // is mixed in makes the order of the rows count. Later lookups compare this key alone, not the
    // pixels.
    for (std::uint32_t row = area.y; row < area.y + area.height; ++row) {
        const std::string_view pixels(
            bytes + std::size_t{row} * bitmap.bytes_per_row + std::size_t{area.x} * 4,
            std::size_t{area.width} * 4);
        key = (key * 1099511628211ULL) ^ std::hash<std::string_view>{}(pixels);
    }
    return key;
}

// `length` must not exceed `limit`, or the subtraction wraps; `around_pointer` cuts it first. With
// length 640 and limit 1920, centre 100 starts at 0, and centre 1900 would start at 1580 but is
// pulled back to 1280.
std::uint32_t start_within(std::uint32_t centre, std::uint32_t length, std::uint32_t limit) {
    const std::uint32_t half = length / 2;
    const std::uint32_t start = centre > half ? centre - half : 0;
    return std::min(start, limit - length);
}

// True when the line's box (normalised, origin bottom left) overlaps the area.
bool overlaps(const RecognizedLine& line, const PixelRect& area, const ScreenBitmap& bitmap) {
    // Pixel rows count from the top, line boxes from the bottom. In a bitmap 1000 high, an area at
    // y 100 with height 50 runs from 0.85 to 0.9. Boxes that merely touch do not overlap.
    const double left = static_cast<double>(area.x) / bitmap.width;
    const double right = static_cast<double>(area.x + area.width) / bitmap.width;
    const double bottom = static_cast<double>(bitmap.height - area.y - area.height) / bitmap.height;
    const double top = static_cast<double>(bitmap.height - area.y) / bitmap.height;
    return line.x < right && line.x + line.width > left && line.y < top &&
           line.y + line.height > bottom;
}

constexpr std::uint32_t kLineReach = 48;
constexpr std::uint32_t kLineMargin = 3;

// True when the row's pixels in the span are all the same colour.
bool uniform_row(const ScreenBitmap& bitmap, std::uint32_t row, const PixelRect& span) {
    const std::uint8_t* first =
        bitmap.pixels.data() + std::size_t{row} * bitmap.bytes_per_row + std::size_t{span.x} * 4;
    for (std::uint32_t column = 1; column < span.width; ++column) {
        if (std::memcmp(first, first + std::size_t{column} * 4, 4) != 0) {
            return false;
        }
    }
    return true;
}

// `bottom` is the last row compared, not one past it.
bool uniform_column(const ScreenBitmap& bitmap, std::uint32_t column, std::uint32_t top,
                    std::uint32_t bottom) {
    const std::uint8_t* first =
        bitmap.pixels.data() + std::size_t{top} * bitmap.bytes_per_row + std::size_t{column} * 4;
    for (std::uint32_t row = top + 1; row <= bottom; ++row) {
        if (std::memcmp(first, first + std::size_t{row - top} * bitmap.bytes_per_row, 4) != 0) {
            return false;
        }
    }
    return true;
}

// The line's words go on past the span while a gap of one colour stays narrower than twice the
// line's height; the span widened to where they end.
PixelRect widen_to_words(const ScreenBitmap& bitmap, PixelRect line) {
    const std::uint32_t bottom = line.y + line.height - 1;
    const std::uint32_t gap = 2 * line.height;
    std::uint32_t right = line.x + line.width;  // past the end
    // Each column with a change of colour moves `right`, and so the end of the search too. At
    // height 20 the gap is 40: from 1000, ink at column 1030 moves `right` to 1031 and the search
    // on to 1070.
    for (std::uint32_t column = right; column < bitmap.width && column < right + gap; ++column) {
        if (!uniform_column(bitmap, column, line.y, bottom)) {
            right = column + 1;
        }
    }
    std::uint32_t left = line.x;
    // The gap is added to `column` rather than taken from `left`, which would wrap below 0 near
    // the left edge.
    for (std::uint32_t column = left; column > 0 && column + gap > left; --column) {
        if (!uniform_column(bitmap, column - 1, line.y, bottom)) {
            left = column - 1;
        }
    }
    return {.x = left, .y = line.y, .width = right - left, .height = line.height};
}

}  // namespace

// Grows a strip one row high at the pointer while the neighbouring rows hold more than one colour.
// From row 500 inside text on rows 492 to 507, it reaches those rows, then with full margins 489
// to 510, a height of 22. The reach and margin limits keep the result to 103 rows at most.
PixelRect pointer_line(const ScreenBitmap& bitmap, PixelPoint pointer) {
    const PixelRect span = around_pointer(bitmap, pointer, kPointerLineWidth, 1);
    if (uniform_row(bitmap, span.y, span)) {
        return around_pointer(bitmap, pointer, kPointerLineWidth, kPointerLineHeight);
    }
    std::uint32_t top = span.y;
    std::uint32_t bottom = span.y;
    while (top > 0 && span.y - top < kLineReach && !uniform_row(bitmap, top - 1, span)) {
        --top;
    }
    while (bottom + 1 < bitmap.height && bottom - span.y < kLineReach &&
           !uniform_row(bitmap, bottom + 1, span)) {
        ++bottom;
    }
    // The margin takes in only rows of one colour, so it stops short of a neighbouring line's
    // text.
    for (std::uint32_t k = 0; k < kLineMargin && top > 0 && uniform_row(bitmap, top - 1, span);
         ++k) {
        --top;
    }
    for (std::uint32_t k = 0;
         k < kLineMargin && bottom + 1 < bitmap.height && uniform_row(bitmap, bottom + 1, span);
         ++k) {
        ++bottom;
    }
    return widen_to_words(bitmap,
                          {.x = span.x, .y = top, .width = span.width, .height = bottom - top + 1});
}

PixelRect around_pointer(const ScreenBitmap& bitmap, PixelPoint pointer, std::uint32_t width,
                         std::uint32_t height) {
    width = std::min(width, bitmap.width);
    height = std::min(height, bitmap.height);
    return {.x = start_within(pointer.x, width, bitmap.width),
            .y = start_within(pointer.y, height, bitmap.height),
            .width = width,
            .height = height};
}

ScreenReader::ScreenReader(std::unique_ptr<TextRecognizer> recognizer)
    : recognizer_(std::move(recognizer)) {}

// A reading that fails or is cut short is passed on without touching `memory` or the time per
// pixel, so neither ever rests on a partial result.
std::expected<TextReading, std::string> ScreenReader::read_area(const ScreenBitmap& bitmap,
                                                                const PixelRect& area,
                                                                std::uint64_t key,
                                                                Clock::time_point deadline,
                                                                std::optional<Remembered>& memory) {
    if (memory && memory->key == key) {
        return TextReading{.lines = memory->lines};
    }
    const auto started = Clock::now();
    auto reading = recognizer_->recognize(bitmap, area, deadline);
    if (!reading || !reading->complete) {
        return reading;
    }
    const auto spent = std::chrono::duration<double, std::nano>(Clock::now() - started);
    // 640 by 40 pixels read in 51.2 ms give 2000 ns per pixel; `fits` then wants more than 1.28 s
    // left for an area of 800 by 200.
    ns_per_pixel_ = spent.count() / (static_cast<double>(area.width) * area.height);
    memory = Remembered{.key = key, .lines = reading->lines};
    return reading;
}

bool ScreenReader::fits(const PixelRect& area, Clock::time_point deadline) const {
    // `read` asks only after a complete first area, fresh or remembered, so by then a time per
    // pixel has been set.
    if (!ns_per_pixel_) {
        return false;
    }
    // Four times the guess: the text at the pointer may be sparser than the rest, and a reading
    // cut short by the deadline runs on a little past it.
    const double guess = 4 * *ns_per_pixel_ * area.width * area.height;
    return std::chrono::duration<double, std::nano>(deadline - Clock::now()).count() > guess;
}

std::expected<TextReading, std::string> ScreenReader::read(const ScreenBitmap& bitmap,
                                                           std::optional<PixelPoint> pointer,
                                                           Clock::time_point deadline) {
    const PixelRect whole{.width = bitmap.width, .height = bitmap.height};
    std::vector<PixelRect> areas;
    if (pointer) {
        areas.push_back(pointer_line(bitmap, *pointer));
        const PixelRect region =
            around_pointer(bitmap, *pointer, kPointerRegionWidth, kPointerRegionHeight);
        if (region != areas.back()) {
            areas.push_back(region);
        }
    }
    // In a small bitmap the region may already be the whole picture, which must not be listed
    // twice.
    if (areas.empty() || areas.back() != whole) {
        areas.push_back(whole);
    }
    const std::uint64_t picture = area_key(bitmap, whole);
    std::optional<Remembered>& whole_read = read_[read_.size() - 1];
    if (whole_read && whole_read->key == picture) {
        return TextReading{.lines = whole_read->lines};
    }
    // The first area's place is mixed in, so a cut-short reading is reused only for the same
    // picture with the pointer on the same line area.
    const std::uint64_t view = picture ^ place_key(bitmap, areas.front());
    if (cut_short_ && cut_short_->key == view) {
        return TextReading{.lines = cut_short_->lines, .complete = false};
    }
    TextReading best;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const PixelRect& area = areas[i];
        if (i > 0 && !fits(area, deadline)) {
            break;
        }
        const std::uint64_t key = area == whole ? picture : area_key(bitmap, area);
        // The whole picture uses the last slot whatever its position in the list, because the
        // lookup before the loop searches there.
        std::optional<Remembered>& memory = area == whole ? whole_read : read_[i];
        auto reading = read_area(bitmap, area, key, deadline, memory);
        if (!reading) {
            // Only a failure on the first area is reported; a later one still leaves the smaller
            // area's lines to return.
            if (i == 0) {
                return reading;
            }
            break;
        }
        if (reading->complete) {
            // A complete reading of a larger area replaces the earlier lines instead of joining
            // them, so no line appears twice.
            best = std::move(*reading);
            continue;
        }
        // What the cut-short reading found outside the area read before adds to its lines.
        for (RecognizedLine& line : reading->lines) {
            if (i == 0 || !overlaps(line, areas[i - 1], bitmap)) {
                best.lines.push_back(std::move(line));
            }
        }
        best.complete = false;
        // A first area that was cut short is not remembered, so the next call tries it again.
        if (i > 0) {
            cut_short_ = Remembered{.key = view, .lines = best.lines};
        }
        break;
    }
    return best;
}

}  // namespace wim_dax::platform::screen_capture
