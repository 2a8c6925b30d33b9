#pragma once

// Whether a model can run: its backend's files in its folder and, for the backends the OCR
// runtime runs, the Python modules that backend imports. The module check runs the runtime's
// interpreter once per backend; its outcome is kept until the cache is cleared.

#include <chrono>
#include <filesystem>

#include "screen_context/active_ocr_model.h"
#include "screen_context/ocr_runtime/ocr_runtime_location.h"

namespace wim_dax::screen_context::ocr_models {

// A probe still running then is killed and counts as failed, so that one hung interpreter
// cannot hold up the catalogue, a selection or the start.
inline constexpr std::chrono::milliseconds kOcrDependencyProbeLimit{20000};

// Runs the interpreter in the runtime root with a script that asks the module finder for each
// required module; true when it exits with status 0 within `limit`.
bool check_ocr_runtime_dependencies(const ocr_runtime::OcrRuntimePlaces& places,
                                    OcrBackendKind backend,
                                    std::chrono::milliseconds limit = kOcrDependencyProbeLimit);

bool ocr_model_runnable(const ocr_runtime::OcrRuntimePlaces& places, OcrBackendKind backend,
                        const std::filesystem::path& folder);

// Forgets every probe outcome, for after the runtime was (re)installed.
void clear_ocr_dependency_probe_cache();

}  // namespace wim_dax::screen_context::ocr_models
