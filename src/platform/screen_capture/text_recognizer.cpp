#include "platform/screen_capture/text_recognizer.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>

#include "platform/screen_capture/bitmap_scaling.h"
#include "platform/text/trim.h"

namespace wim_dax::platform::screen_capture {
namespace {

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

std::vector<RecognizedLine> read_lines(tesseract::TessBaseAPI& api, double w, double h) {
    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) {
        return lines;
    }
    do {
        std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!raw) {
            continue;
        }
        const std::string text(text::trim_ascii(raw.get()));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (text.empty() ||
            !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
            continue;
        }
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
    if (engine->api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                         false) != 0) {
        return std::unexpected("Could not load the text recognition data (tesseract eng).");
    }
    return std::unique_ptr<TextRecognizer>(new TextRecognizer(std::move(engine)));
}

std::expected<std::vector<RecognizedLine>, std::string> TextRecognizer::recognize(
    const ScreenBitmap& bitmap) {
    // No OpenMP teams for this thread's recognitions (libtesseract asks for four threads where
    // it forks): beside the rest of the program one thread reads a screen sooner than a team
    // does, with half the processor time, and far sooner on a busy machine.
    omp_set_max_active_levels(0);
    tesseract::TessBaseAPI& api = engine_->api;
    const ScreenBitmap half =
        engine_->mode == RecognitionMode::Fast
            ? scale_down_by_area(bitmap, std::max<std::uint32_t>(1, bitmap.width / 2),
                                 std::max<std::uint32_t>(1, bitmap.height / 2))
            : ScreenBitmap{};
    const ScreenBitmap& image = engine_->mode == RecognitionMode::Fast ? half : bitmap;
    const std::vector<std::uint8_t> rgb = to_rgb(image);
    api.SetImage(rgb.data(), static_cast<int>(image.width), static_cast<int>(image.height), 3,
                 static_cast<int>(image.width * 3));
    api.SetSourceResolution(96);
    const int failed = api.Recognize(nullptr);
    if (failed != 0) {
        api.Clear();
        return std::unexpected("The text on the captured display could not be recognised.");
    }
    auto lines = read_lines(api, image.width, image.height);
    api.Clear();
    return lines;
}

}  // namespace wim_dax::platform::screen_capture
