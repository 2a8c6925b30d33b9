#pragma once

// The one OCR runtime process of the program, serving one catalogue model at a time. A request
// starts it when none runs for that model, sends one line and waits for the next line it
// prints; every failure on the runtime's side of the pipes ends the process, and the next
// request starts a new one. Requests run one at a time under the slot's lock.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "screen_context/active_ocr_model.h"
#include "screen_context/ocr_runtime/ocr_runtime_location.h"
#include "screen_context/ocr_runtime/ocr_runtime_protocol.h"

namespace wim_dax::screen_context::ocr_runtime {

inline constexpr std::string_view kOcrRuntimeTimedOut = "ocr-runtime timed out";
inline constexpr std::string_view kOcrRuntimeStdoutClosed =
    "ocr-runtime stdout closed unexpectedly";

// `catalog_id` decides which process serves the request; `backend` and `model_path` are used
// only when one has to be started. `parameters` is an object or null.
std::expected<ResponseEnvelope, std::string> ocr_runtime_request(
    const OcrRuntimePlaces& places, std::string_view catalog_id, OcrBackendKind backend,
    const std::filesystem::path& model_path, std::string_view op, const nlohmann::json& parameters,
    std::chrono::milliseconds limit);

// Ends the running process, if any, and forgets its model; waits for a request in progress.
void stop_ocr_runtime();

}  // namespace wim_dax::screen_context::ocr_runtime
