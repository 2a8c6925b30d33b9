#pragma once

// The selected OCR model: the setting that stores it, the process-wide record of what it
// resolves to (read by the capture thread once per capture), and the runtime's warm-up.

#include <expected>
#include <optional>
#include <string>

#include "screen_context/active_ocr_model.h"
#include "screen_context/ocr_models/ocr_models_host.h"
#include "settings/settings_types.h"

namespace wim_dax::screen_context::ocr_models {

// A copy of the record as the last refresh left it.
ActiveOcrModelRecord active_ocr_model_record();

// Recomputes the record from the settings' selection: the model when it names an entry whose
// install folder (local only) exists and which can run, else no model. Returns a copy.
ActiveOcrModelRecord refresh_active_ocr_model(OcrModelsHost& host,
                                              const settings::AppSettings& settings);

// Checks an id (known, installed locally, runnable), stores it or clears the selection,
// refreshes the record, and then stops the runtime or warms it up on a detached thread
// without waiting for it.
std::expected<void, std::string> apply_ocr_model_selection(OcrModelsHost& host,
                                                           const std::optional<std::string>& id);

// One "probe" request for the model with a 1.5 s limit, starting the runtime when it does not
// run; the answer and any failure are dropped.
void probe_ocr_runtime(const ocr_runtime::OcrRuntimePlaces& places, const ActiveOcrModel& model);

}  // namespace wim_dax::screen_context::ocr_models
