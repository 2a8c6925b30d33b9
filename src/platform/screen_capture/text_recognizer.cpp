/*
 * Runs Tesseract on one area of a bitmap and returns its text lines with boxes placed in the whole
 * bitmap. `recognize` cuts the area out, halves it in Fast mode, converts it to RGB and recognises
 * it under a deadline. `read_lines` then collects the lines with boxes relative to the recognised
 * image, and `in_bitmap` maps them back. The engine is loaded once by `create` and reused for
 * every call, with its results cleared in between.
 */
#include "platform/screen_capture/text_recognizer.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>

#include "platform/screen_capture/bitmap_scaling.h"
#include "platform/text/trim.h"

namespace wim_dax::platform::screen_capture {
namespace {

// The area's pixels as a packed bitmap of their own.
ScreenBitmap cut_out(const ScreenBitmap& bitmap, const PixelRect& area) {
    ScreenBitmap part{.width = area.width,
                      .height = area.height,
                      .bytes_per_row = area.width * 4,
                      .display_id = bitmap.display_id,
                      .captured_at_ms = bitmap.captured_at_ms};
    part.pixels.resize(std::size_t{area.height} * part.bytes_per_row);
    for (std::uint32_t row = 0; row < area.height; ++row) {
        const std::uint8_t* in = bitmap.pixels.data() +
                                 std::size_t{area.y + row} * bitmap.bytes_per_row +
                                 std::size_t{area.x} * 4;
        std::copy_n(in, part.bytes_per_row,
                    part.pixels.data() + std::size_t{row} * part.bytes_per_row);
    }
    return part;
}

// Swaps blue and red, drops alpha and leaves no row padding, which is why `recognize` can give
// Tesseract a stride of three bytes times the width.
std::vector<std::uint8_t> to_rgb(const ScreenBitmap& bitmap) {
    std::vector<std::uint8_t> rgb(std::size_t{bitmap.width} * bitmap.height * 3);
    for (std::uint32_t row = 0; row < bitmap.height; ++row) {
        const std::uint8_t* in = bitmap.pixels.data() + std::size_t{row} * bitmap.bytes_per_row;
        std::uint8_t* out = rgb.data() + std::size_t{row} * bitmap.width * 3;
        for (std::uint32_t column = 0; column < bitmap.width; ++column) {
            out[column * 3] = in[column * 4 + 2];
            out[column * 3 + 1] = in[column * 4 + 1];
            out[column * 3 + 2] = in[column * 4];
        }
    }
    return rgb;
}

// A line's box in the area (normalised to it, origin bottom left) as a box in the whole bitmap.
RecognizedLine in_bitmap(RecognizedLine line, const PixelRect& area, double width, double height) {
    // For an area at y 100 with height 50 in a bitmap 1000 high, this is 850; a line at 0.2 with
    // height 0.4 in the area then gets y 0.86 and height 0.02.
    const double area_bottom = height - (area.y + area.height);
    line.x = (area.x + line.x * area.width) / width;
    line.y = (area_bottom + line.y * area.height) / height;
    line.width = line.width * area.width / width;
    line.height = line.height * area.height / height;
    return line;
}

// `w` and `h` are the size of the image Tesseract was given, not of the area, so boxes from a
// half-size copy normalise to the same fractions. Without an iterator the result is empty, not an
// error.
std::vector<RecognizedLine> read_lines(tesseract::TessBaseAPI& api, double w, double h) {
    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) {
        return lines;
    }
    do {
        std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!raw) {
            // In a do-while loop `continue` goes to the condition, so the iterator still moves on
            // to the next line.
            continue;
        }
        const std::string text(text::trim_ascii(raw.get()));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (text.empty() ||
            !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
            continue;
        }
        // Tesseract measures from the top left and scores from 0 to 100. In an image 100 high, a
        // line from top 10 to bottom 30 gets y 0.7 and height 0.2.
        lines.push_back(
            {.text = text,
             .confidence = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f),
             .x = left / w,
             .y = (h - bottom) / h,
             .width = (right - left) / w,
             .height = (bottom - top) / h});
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return lines;
}

}  // namespace

// Only `quality` is folded to lower case, so the words compared with it must be written in lower
// case.
RecognitionMode recognition_mode(std::string_view quality) {
    const auto is = [&](std::string_view word) {
        return std::ranges::equal(quality, word, [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
        });
    };
    if (is("fast")) {
        return RecognitionMode::Fast;
    }
    return is("accurate") ? RecognitionMode::Accurate : RecognitionMode::Corrected;
}

struct TextRecognizer::Engine {
    tesseract::TessBaseAPI api;
    RecognitionMode mode = RecognitionMode::Corrected;
};

TextRecognizer::TextRecognizer(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
// Defined here, where `Engine` is a complete type, as destroying the unique_ptr to it requires.
TextRecognizer::~TextRecognizer() {
    engine_->api.End();
}

std::expected<std::unique_ptr<TextRecognizer>, std::string> TextRecognizer::create(
    RecognitionMode mode) {
    auto engine = std::make_unique<Engine>();
    engine->mode = mode;
    // The word lists are read at start-up only, so each mode has an engine of its own.
    std::vector<std::string> names, values;
    if (mode != RecognitionMode::Corrected) {
        names = {"load_system_dawg", "load_freq_dawg"};
        values = {"0", "0"};
    }
    // Any result but 0 means that the data did not load; the engine is then dropped and no
    // recogniser is made.
    if (engine->api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                         false) != 0) {
        return std::unexpected("Could not load the text recognition data (tesseract eng).");
    }
    // The constructor is private, so `std::make_unique` could not call it.
    return std::unique_ptr<TextRecognizer>(new TextRecognizer(std::move(engine)));
}

std::expected<TextReading, std::string> TextRecognizer::recognize(
    const ScreenBitmap& bitmap, const PixelRect& area,
    std::chrono::steady_clock::time_point deadline) {
    // A deadline already past is not an error: the reading is empty and marked incomplete.
    if (std::chrono::steady_clock::now() >= deadline) {
        return TextReading{.complete = false};
    }
    // No OpenMP teams for this thread's recognitions (libtesseract asks for four threads where
    // it forks): beside the rest of the program one thread reads a screen sooner than a team
    // does, with half the processor time, and far sooner on a busy machine.
    omp_set_max_active_levels(0);
    tesseract::TessBaseAPI& api = engine_->api;
    const ScreenBitmap part = cut_out(bitmap, area);
    const bool fast = engine_->mode == RecognitionMode::Fast;
    // The floor of 1 matters for an area one pixel wide or high, whose half would be 0.
    const ScreenBitmap image =
        fast ? scale_down_by_area(part, std::max<std::uint32_t>(1, part.width / 2),
                                  std::max<std::uint32_t>(1, part.height / 2))
             : ScreenBitmap{};
    const ScreenBitmap& read = fast ? image : part;
    const std::vector<std::uint8_t> rgb = to_rgb(read);
    api.SetImage(rgb.data(), static_cast<int>(read.width), static_cast<int>(read.height), 3,
                 static_cast<int>(read.width * 3));
    // This has to follow `SetImage`, since it applies to the image set there.
    api.SetSourceResolution(96);
    tesseract::ETEXT_DESC monitor;
    monitor.end_time = deadline;
    const bool failed = api.Recognize(&monitor) != 0;
    // `Recognize` returns nonzero for a passed deadline as well as for an error, and the monitor
    // tells them apart. After the deadline, the lines read so far are still collected.
    if (failed && !monitor.deadline_exceeded()) {
        api.Clear();
        return std::unexpected("The text on the captured display could not be recognised.");
    }
    TextReading reading{.complete = !failed};
    for (RecognizedLine& line : read_lines(api, read.width, read.height)) {
        reading.lines.push_back(in_bitmap(std::move(line), area, bitmap.width, bitmap.height));
    }
    // Clearing frees the results and the image but keeps the loaded language data, so it must come
    // after `read_lines` and leaves the engine ready for the next call.
    api.Clear();
    return reading;
}

}  // namespace wim_dax::platform::screen_capture
