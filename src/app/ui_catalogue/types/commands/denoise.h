#pragma once

// The boundary types described under the module path "commands::denoise".

#include "app/ui_catalogue/types/module_group.h"
#include "commands/denoise/denoise_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<commands::denoise::DenoiseRuntimeStatus> kCommandsDenoiseTypes{
    "commands::denoise"};

}  // namespace wim_dax::app::ui_catalogue::types
