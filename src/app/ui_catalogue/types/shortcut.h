#pragma once

// The boundary types described under the module path "shortcut".

#include "app/ui_catalogue/types/module_group.h"
#include "shortcut/shortcut_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<shortcut::ImplementationChangeResult, shortcut::BindingResponse>
    kShortcutTypes{"shortcut"};

}  // namespace wim_dax::app::ui_catalogue::types
