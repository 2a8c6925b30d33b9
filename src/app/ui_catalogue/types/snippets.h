#pragma once

// The boundary types described under the module path "snippets".

#include "app/ui_catalogue/types/module_group.h"
#include "settings/record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<settings::Snippet> kSnippetsTypes{"snippets"};

}  // namespace wim_dax::app::ui_catalogue::types
