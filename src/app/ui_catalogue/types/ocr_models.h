#pragma once

// The boundary types described under the module path "ocr_models".

#include "app/ui_catalogue/types/module_group.h"
#include "screen_context/ocr_models/ocr_models_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<
    screen_context::ocr_models::OcrModelCatalog, screen_context::ocr_models::OcrModelDescriptor,
    screen_context::ocr_models::OcrCatalogSourceKind, screen_context::OcrBackendKind>
    kOcrModelsTypes{"ocr_models"};

}  // namespace wim_dax::app::ui_catalogue::types
