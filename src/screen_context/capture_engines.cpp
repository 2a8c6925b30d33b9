#include "screen_context/capture_engines.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/log/log.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "screen_context/screen_frame.h"
#include "screen_context/tesseract_run.h"

namespace wim_dax::screen_context {
namespace {

using platform::screen_capture::ScreenBitmap;
using Snippets = std::vector<NativeScreenContextSnippet>;

constexpr std::string_view kTesseractMissing =
    "Tesseract not found. Install via your package manager or set the WIM_DAX_TESSERACT env var "
    "to the binary path.";

std::int32_t clamp_to_int32(std::uint32_t value) {
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(value, std::numeric_limits<std::int32_t>::max()));
}

std::string_view quality_name(settings::OcrQualityMode quality) {
    switch (quality) {
        case settings::OcrQualityMode::Fast:
            return "fast";
        case settings::OcrQualityMode::Accurate:
            return "accurate";
        case settings::OcrQualityMode::Balanced:
            break;
    }
    return "balanced";
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(std::max(written, 0)));
    return out;
}

std::expected<NativeScreenContextPayload, std::string> native_capture(
    const CaptureServices& services, const CaptureRequest& request) {
    auto answer = services.bridge.capture_text(quality_name(request.quality),
                                               clamp_to_int32(request.word_budget),
                                               clamp_to_int32(request.timeout_ms));
    if (!answer) {
        return std::unexpected(answer.error().empty()
                                   ? std::string("Unknown native screen context capture error.")
                                   : text::utf8_lossy(answer.error()));
    }
    const std::string json =
        answer->has_value() ? text::utf8_lossy(**answer) : std::string(kEmptyPayloadJson);
    auto payload = parse_native_payload(json);
    if (!payload) {
        return std::unexpected("Failed to decode screen context payload: " + payload.error());
    }
    return payload;
}

std::expected<Snippets, std::string> runtime_route(const CaptureServices& services,
                                                   const ActiveOcrModel& model,
                                                   const ScreenBitmap& bitmap,
                                                   std::chrono::milliseconds limit) {
    if (services.runtime == nullptr) {
        return std::unexpected("ocr-runtime is not installed");
    }
    const nlohmann::json arguments = {
        {"frame_b64", base64(bitmap.pixels)}, {"width", bitmap.width},   {"height", bitmap.height},
        {"stride", bitmap.bytes_per_row},     {"pixel_format", "bgra8"}, {"max_words", 0}};
    auto answer = services.runtime->request(model, "ocr", arguments, limit);
    if (!answer) {
        return std::unexpected(answer.error());
    }
    if (answer->error) {
        return std::unexpected(*answer->error);
    }
    return answer->snippets.value_or(Snippets{});
}

std::expected<Snippets, std::string> tesseract_route(const CaptureServices& services,
                                                     const CaptureRequest& request,
                                                     const ScreenBitmap& bitmap,
                                                     std::chrono::milliseconds limit) {
    if (!services.tesseract) {
        return std::unexpected(std::string(kTesseractMissing));
    }
    const RgbImage image = downscale_to_rgb(bitmap, request.quality);
    return run_tesseract({*services.tesseract, request.model->model_path, limit}, image);
}

// The runtime or tesseract route; none sends the capture to the platform's engine.
std::optional<NativeScreenContextPayload> model_capture(const CaptureServices& services,
                                                        const CaptureRequest& request) {
    const ActiveOcrModel& model = *request.model;
    auto bitmap = services.bridge.capture_bitmap(clamp_to_int32(request.timeout_ms));
    if (!bitmap) {
        const std::string reason =
            bitmap.error().empty() ? "Unknown Apple bitmap capture error." : bitmap.error();
        log::warn("screen_context",
                  "Apple bitmap capture for selected OCR backend failed: {}; falling back to "
                  "Vision",
                  reason);
        return std::nullopt;
    }
    const std::chrono::milliseconds limit(std::max<std::uint32_t>(request.timeout_ms, 150));
    auto snippets = model.backend == OcrBackendKind::TessdataPack
                        ? tesseract_route(services, request, *bitmap, limit)
                        : runtime_route(services, model, *bitmap, limit);
    if (!snippets) {
        log::warn("screen_context", "OCR backend ({}) failed: {}; falling back to Vision",
                  model.catalog_id, snippets.error());
        return std::nullopt;
    }
    if (snippets->empty()) {
        log::debug("screen_context",
                   "OCR backend ({}) returned no snippets; falling back to Vision",
                   model.catalog_id);
        return std::nullopt;
    }
    return NativeScreenContextPayload{
        .display_id = bitmap->display_id,
        .captured_at_ms = bitmap->captured_at_ms,
        .snippets = apply_word_budget(std::move(*snippets), request.word_budget)};
}

}  // namespace

std::expected<NativeScreenContextPayload, std::string> capture_screen_context(
    const CaptureServices& services, const CaptureRequest& request) {
    if (!services.bridge.has_screen_recording_permission()) {
        return std::unexpected(services.bridge.unavailable_reason());
    }
    if (request.model) {
        if (auto payload = model_capture(services, request)) {
            return std::move(*payload);
        }
    }
    return native_capture(services, request);
}

Snippets apply_word_budget(Snippets snippets, std::uint32_t word_budget) {
    if (word_budget == 0) {
        return snippets;
    }
    Snippets kept;
    std::uint32_t remaining = word_budget;
    for (NativeScreenContextSnippet& snippet : snippets) {
        if (remaining == 0) {
            break;
        }
        const std::vector<std::string_view> words = text::split_white_space(snippet.text);
        if (words.empty()) {
            continue;
        }
        if (words.size() <= remaining) {
            remaining -= static_cast<std::uint32_t>(words.size());
            kept.push_back(std::move(snippet));
            continue;
        }
        std::vector<std::string> first(words.begin(), words.begin() + remaining);
        snippet.text = text::join(first, " ");
        kept.push_back(std::move(snippet));
        break;
    }
    return kept;
}

}  // namespace wim_dax::screen_context
