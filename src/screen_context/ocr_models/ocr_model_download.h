#pragma once

// Installing a catalogue model from its Hugging Face repository: through `.staging-<id>` into
// its install folder, then the runtime when its backend needs one. One download per model at
// a time; the set of running downloads is process-wide.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen_context/ocr_models/ocr_model_descriptor.h"
#include "screen_context/ocr_models/ocr_models_host.h"

namespace wim_dax::screen_context::ocr_models {

// The registry domain of model downloads; a download is cancelled under `ocr:<id>`.
inline constexpr std::string_view kOcrDownloadDomain = "ocr";

// The installed entry's descriptor, or the first failure; every accepted download ends with
// one "complete" or one "failed" event and leaves the set and the registry.
std::expected<OcrModelDescriptor, std::string> run_ocr_model_download(
    OcrModelsHost& host, std::string_view catalog_id, std::optional<std::string> token);

// The ids being downloaded, in no particular order.
std::vector<std::string> list_active_ocr_downloads();

}  // namespace wim_dax::screen_context::ocr_models
