#include "platform/screen_capture/text_recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/json/shortest_float.h"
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

std::string number(double value) {
    return json::format_shortest(value);
}

}  // namespace

struct TextRecognizer::Engine {
    tesseract::TessBaseAPI api;
};

TextRecognizer::TextRecognizer(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
TextRecognizer::~TextRecognizer() {
    engine_->api.End();
}

std::expected<std::unique_ptr<TextRecognizer>, std::string> TextRecognizer::create() {
    auto engine = std::make_unique<Engine>();
    if (engine->api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        return std::unexpected("Could not load the text recognition data (tesseract eng).");
    }
    return std::unique_ptr<TextRecognizer>(new TextRecognizer(std::move(engine)));
}

std::expected<std::vector<RecognizedLine>, std::string> TextRecognizer::recognize(
    const ScreenBitmap& bitmap, bool accurate, std::chrono::milliseconds limit) {
    tesseract::TessBaseAPI& api = engine_->api;
    const std::vector<std::uint8_t> rgb = to_rgb(bitmap);
    api.SetPageSegMode(accurate ? tesseract::PSM_AUTO : tesseract::PSM_SPARSE_TEXT);
    api.SetImage(rgb.data(), static_cast<int>(bitmap.width), static_cast<int>(bitmap.height), 3,
                 static_cast<int>(bitmap.width * 3));
    api.SetSourceResolution(96);
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(static_cast<std::int32_t>(limit.count()));
    const int failed = api.Recognize(&monitor);
    if (monitor.deadline_exceeded()) {
        api.Clear();
        return std::unexpected("Timed out while capturing screen context.");
    }
    if (failed != 0) {
        api.Clear();
        return std::unexpected("Unknown screen context capture error.");
    }
    auto lines = read_lines(api, bitmap.width, bitmap.height);
    api.Clear();
    return lines;
}

std::string recognized_payload_json(std::vector<RecognizedLine> lines, std::int32_t max_words,
                                    std::uint32_t display_id, std::int64_t captured_at_ms) {
    // Thousandths as integers keep the comparison a strict weak order.
    const auto bucket = [](float c) { return std::lround(c * 1000.0f); };
    std::ranges::stable_sort(lines, [&](const RecognizedLine& a, const RecognizedLine& b) {
        if (bucket(a.confidence) != bucket(b.confidence)) {
            return bucket(a.confidence) > bucket(b.confidence);
        }
        return a.y > b.y;
    });
    std::string snippets;
    std::int64_t remaining = max_words < 1 ? -1 : max_words;
    for (const RecognizedLine& line : lines) {
        if (remaining == 0) {
            break;
        }
        std::istringstream words(line.text);
        std::string kept;
        for (std::string word; (remaining != 0) && words >> word; remaining -= remaining > 0) {
            kept += kept.empty() ? word : " " + word;
        }
        snippets +=
            fmt::format(R"({}{{"text":{},"confidence":{},"x":{},"y":{},"width":{},"height":{}}})",
                        snippets.empty() ? "" : ",", nlohmann::json(kept).dump(),
                        json::format_shortest(line.confidence), number(line.x), number(line.y),
                        number(line.width), number(line.height));
    }
    return fmt::format(R"({{"display_id":{},"captured_at_ms":{},"snippets":[{}]}})", display_id,
                       captured_at_ms, snippets);
}

}  // namespace wim_dax::platform::screen_capture
