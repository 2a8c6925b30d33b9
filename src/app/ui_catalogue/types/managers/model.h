#pragma once

// The boundary types described under the module path "managers::model".

#include "app/ui_catalogue/types/module_group.h"
#include "models/models_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<models::ModelInfo, models::EngineType> kManagersModelTypes{
    "managers::model"};

}  // namespace wim_dax::app::ui_catalogue::types
