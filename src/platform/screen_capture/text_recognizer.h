#pragma once

// Text lines of a bitmap, recognised in process with libtesseract.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen_capture/screen_capture_bridge.h"

namespace wim_dax::platform::screen_capture {

// A line's box is normalised to the bitmap (0 to 1) with the origin at the bottom left.
struct RecognizedLine {
    std::string text;  // trimmed, never empty
    float confidence = 0.0f;
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

class TextRecognizer {
public:
    // Loads the English data of the system's tessdata; fails when it cannot.
    static std::expected<std::unique_ptr<TextRecognizer>, std::string> create();
    ~TextRecognizer();

    // Fails with "Timed out while capturing screen context." past the limit.
    std::expected<std::vector<RecognizedLine>, std::string> recognize(
        const ScreenBitmap& bitmap, bool accurate, std::chrono::milliseconds limit);

private:
    struct Engine;
    explicit TextRecognizer(std::unique_ptr<Engine> engine);
    std::unique_ptr<Engine> engine_;
};

// Most confident first (confidences compared in thousandths), then higher on the screen; words
// kept in that order up to `max_words` (below 1: all). The payload JSON of the lines.
std::string recognized_payload_json(std::vector<RecognizedLine> lines, std::int32_t max_words,
                                    std::uint32_t display_id, std::int64_t captured_at_ms);

}  // namespace wim_dax::platform::screen_capture
