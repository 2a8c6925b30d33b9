#pragma once

// Text lines of a bitmap, recognised in process with libtesseract (the system's English data,
// LSTM only).

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen_capture/screen_capture_bridge.h"

namespace wim_dax::platform::screen_capture {

// A line's box is normalised to the bitmap (0 to 1) with the origin at the bottom left.
struct RecognizedLine {
    std::string text;  // trimmed, never empty
    float confidence = 0.0f;
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    bool operator==(const RecognizedLine&) const = default;
};

// A rectangle of a bitmap in pixels, from its top left.
struct PixelRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// What one recognition read; `complete` is false when the deadline cut it short, and the lines
// are then those read before it.
struct TextReading {
    std::vector<RecognizedLine> lines;
    bool complete = true;
};

enum class RecognitionMode {
    Fast,       // a half-size copy, no word lists
    Accurate,   // the full image, no word lists
    Corrected,  // the full image with the language's word lists
};

// "fast" in any case is Fast, "accurate" in any case Accurate, anything else Corrected.
RecognitionMode recognition_mode(std::string_view quality);

class TextRecognizer {
public:
    // Loads the English data of the system's tessdata; fails when it cannot.
    static std::expected<std::unique_ptr<TextRecognizer>, std::string> create(RecognitionMode mode);
    ~TextRecognizer();

    // The text in `area` (inside the bitmap, not empty), the boxes normalised to the whole
    // bitmap. Stops at the deadline; only the page layout, a small share, runs past it. Not for
    // two threads at once.
    std::expected<TextReading, std::string> recognize(
        const ScreenBitmap& bitmap, const PixelRect& area,
        std::chrono::steady_clock::time_point deadline);

private:
    struct Engine;
    explicit TextRecognizer(std::unique_ptr<Engine> engine);
    std::unique_ptr<Engine> engine_;
};

}  // namespace wim_dax::platform::screen_capture
