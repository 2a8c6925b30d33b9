#pragma once

// The "ocr-download-progress" event of model and runtime downloads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/bridge/event_sink.h"

namespace wim_dax::screen_context::ocr_models {

struct OcrDownloadProgress {
    std::string catalog_id;
    std::string stage;
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;  // 0 when unknown
    std::optional<std::string> file;
    std::optional<std::uint64_t> file_index;
    std::optional<std::uint64_t> file_count;
    std::optional<std::string> error;
};

// The payload, its keys in alphabetical order; percentage 0 when the total is 0.
nlohmann::json ocr_download_progress_payload(const OcrDownloadProgress& progress);

// Sent to every window; a failure to emit is ignored.
void emit_ocr_download_progress(platform::EventSink& events, const OcrDownloadProgress& progress);

}  // namespace wim_dax::screen_context::ocr_models
