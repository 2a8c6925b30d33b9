#pragma once

// The copy, at every start, of models kept in a staging folder outside the application
// (WIMDAX_OCR_SOURCE_ROOT, else Apps/Models below the home folder) into the OCR models folder.

#include "screen_context/ocr_models/ocr_models_host.h"

namespace wim_dax::screen_context::ocr_models {

// Entries already installed are skipped; every failure is logged and the next entry goes on.
// Nothing in the source folder is changed.
void migrate_ocr_models(OcrModelsHost& host);

}  // namespace wim_dax::screen_context::ocr_models
