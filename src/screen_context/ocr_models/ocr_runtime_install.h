#pragma once

// Installing the OCR runtime: a complete runtime is used as it stands; otherwise the archive
// this build trusts is fetched, verified against its pinned digest and unpacked into
// `models/ocr-runtime/linux-x64`. Installations run one at a time.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "screen_context/ocr_models/ocr_models_host.h"

namespace wim_dax::screen_context::ocr_models {

inline constexpr std::string_view kNoVerifiedOcrRuntime =
    "No verified OCR runtime is configured for this system.";

// Where the runtime archive comes from and the digest this build trusts.
struct OcrRuntimeArchive {
    std::string base_url;  // the hub; the archive is a file of its runtime repository
    std::string sha256;    // empty: no verified runtime is configured
};

// The hub of the model downloads, and the build's digest unless WIM_DAX_OCR_RUNTIME_SHA256 is
// set.
OcrRuntimeArchive ocr_runtime_archive();

// `models/ocr-runtime` of the data folder.
std::expected<std::filesystem::path, std::string> ocr_runtime_dir(OcrModelsHost& host);

// The runtime root, installing the runtime first when it is not complete; progress is
// reported for `catalog_id`.
std::expected<std::filesystem::path, std::string> ensure_ocr_runtime(OcrModelsHost& host,
                                                                     std::string_view catalog_id);

}  // namespace wim_dax::screen_context::ocr_models
