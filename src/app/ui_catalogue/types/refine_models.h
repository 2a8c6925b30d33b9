#pragma once

// The boundary types described under the module path "refine_models".

#include "app/ui_catalogue/types/module_group.h"
#include "llm/refine_models/refine_model_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<
    llm::refine_models::RefineModelCatalog, llm::refine_models::RefineProviderStatus,
    llm::refine_models::RefineModelDescriptor, llm::refine_models::RefineModelSourceKind>
    kRefineModelsTypes{"refine_models"};

}  // namespace wim_dax::app::ui_catalogue::types
