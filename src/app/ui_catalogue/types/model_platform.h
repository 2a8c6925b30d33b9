/*
 * Gathers the model catalogue types, with their text-to-speech control types, under one module
 * path.
 */
#pragma once

// The boundary types described under the module path "model_platform".

#include "app/ui_catalogue/types/module_group.h"
#include "models/model_platform_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

// Records and enums can be mixed freely, because boundary_type_name picks the name source for each
// type: RecordTraits for a boundary record, EnumNames for anything else.
inline constexpr ModuleGroup<
    models::ModelPlatformOverview, models::DomainCatalog, models::ProviderDescriptor,
    models::CatalogModelDescriptor, models::ModelDomain, models::CatalogSourceKind,
    models::RuntimeRequirement, models::CapabilityFlags, models::TtsDeliverySupport,
    models::TtsExpressivenessMode, models::TtsAdvancedControlDescriptor,
    models::TtsAdvancedControlOption, models::TtsControlGroup, models::TtsAdvancedControlKind,
    models::ModelPlatformSelectionState>
    kModelPlatformTypes{"model_platform"};

}  // namespace wim_dax::app::ui_catalogue::types
