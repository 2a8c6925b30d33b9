#pragma once

// The boundary types described under the module path "screen_context".

#include "app/ui_catalogue/types/module_group.h"
#include "screen_context/screen_context_record_fields.h"
#include "text_rules/text_rules_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<screen_context::ScreenContextDiagnostics,
                             history::ContextCaptureStatus, text_rules::ContextImpactMetadata>
    kScreenContextTypes{"screen_context"};

}  // namespace wim_dax::app::ui_catalogue::types
