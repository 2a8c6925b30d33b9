#pragma once

// The boundary types described under the module path "actions::route".

#include "actions/route_record_fields.h"
#include "app/ui_catalogue/types/module_group.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<actions::PostProcessRouteDebug> kActionsRouteTypes{"actions::route"};

}  // namespace wim_dax::app::ui_catalogue::types
