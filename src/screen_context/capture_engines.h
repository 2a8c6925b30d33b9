#pragma once

// One capture of the display under the pointer, recognised by the platform's engine, by the
// downloadable runtime or by tesseract; the platform's engine is the fallback of the other two.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_capture/screen_capture_bridge.h"
#include "screen_context/active_ocr_model.h"
#include "screen_context/capture_payload.h"
#include "settings/settings_enums.h"

namespace wim_dax::screen_context {

struct CaptureRequest {
    settings::OcrQualityMode quality = settings::OcrQualityMode::Balanced;
    std::uint32_t word_budget = 400;
    std::uint32_t timeout_ms = 700;
    std::optional<ActiveOcrModel> model;
};

struct CaptureServices {
    platform::screen_capture::ScreenCaptureBridge& bridge;
    OcrRuntime* runtime = nullptr;  // none: the runtime route fails
    std::optional<std::filesystem::path> tesseract;
};

std::expected<NativeScreenContextPayload, std::string> capture_screen_context(
    const CaptureServices& services, const CaptureRequest& request);

// Snippets kept in order while their words fit the budget; the first that does not fit is cut
// to the remaining words and ends the list. A budget of 0 keeps everything.
std::vector<NativeScreenContextSnippet> apply_word_budget(
    std::vector<NativeScreenContextSnippet> snippets, std::uint32_t word_budget);

}  // namespace wim_dax::screen_context
