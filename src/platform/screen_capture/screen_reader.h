#pragma once

// A display's text read within a deadline, from the pointer outwards: the lines at the pointer,
// the region around it, then the whole picture, each larger area while the time left looks
// enough for it. An area read completely before is not read again while its pixels stay the
// same.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_capture/text_recognizer.h"

namespace wim_dax::platform::screen_capture {

struct PixelPoint {
    std::uint32_t x = 0, y = 0;
};

// The line of screen text at the pointer, which a very busy machine still reads in time; then
// about ten lines across half a wide display.
inline constexpr std::uint32_t kPointerLineWidth = 640;
inline constexpr std::uint32_t kPointerLineHeight = 40;
inline constexpr std::uint32_t kPointerRegionWidth = 800;
inline constexpr std::uint32_t kPointerRegionHeight = 200;

// A rectangle of that size centred on the point, moved inside the bitmap and cut to it.
PixelRect around_pointer(const ScreenBitmap& bitmap, PixelPoint pointer, std::uint32_t width,
                         std::uint32_t height);

// The line at the pointer: its rows reach up and down from the kPointerLineWidth around it to
// the nearest rows of one colour (at most 48 each way), with up to 3 such rows as a margin, and
// it goes on left and right while its words do. Where the pointer's own row is of one colour,
// the kPointerLineHeight rows around it.
PixelRect pointer_line(const ScreenBitmap& bitmap, PixelPoint pointer);

class ScreenReader {
public:
    explicit ScreenReader(std::unique_ptr<TextRecognizer> recognizer);

    // The lines found by the deadline, incomplete when it cut the reading short; a picture
    // without the pointer on it is read whole. Not for two threads at once.
    std::expected<TextReading, std::string> read(const ScreenBitmap& bitmap,
                                                 std::optional<PixelPoint> pointer,
                                                 std::chrono::steady_clock::time_point deadline);

private:
    struct Remembered {
        std::uint64_t key = 0;
        std::vector<RecognizedLine> lines;
    };

    // The area's remembered lines when its pixels are the same, else a fresh reading, which is
    // remembered when complete.
    std::expected<TextReading, std::string> read_area(
        const ScreenBitmap& bitmap, const PixelRect& area, std::uint64_t key,
        std::chrono::steady_clock::time_point deadline, std::optional<Remembered>& memory);
    bool fits(const PixelRect& area, std::chrono::steady_clock::time_point deadline) const;

    std::unique_ptr<TextRecognizer> recognizer_;
    // The last complete reading of each area, the pointer's lines first and the whole last.
    std::array<std::optional<Remembered>, 3> read_;
    // The lines of a picture and pointer place whose reading ran out of time after the first
    // area: read again, it would run out again.
    std::optional<Remembered> cut_short_;
    // Wall time per pixel of the latest fresh complete reading: the load of the machine and the
    // density of the screen's text in one figure.
    std::optional<double> ns_per_pixel_;
};

}  // namespace wim_dax::platform::screen_capture
