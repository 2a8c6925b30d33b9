#pragma once

// The boundary types described under the module path "correction_tracker::store".

#include "app/ui_catalogue/types/module_group.h"
#include "correction_tracker/correction_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<
    correction_tracker::StoredCorrection, correction_tracker::CorrectionSourceKind,
    correction_tracker::CorrectionAutoApply, correction_tracker::CorrectionAutoApplyStatus>
    kCorrectionTrackerStoreTypes{"correction_tracker::store"};

}  // namespace wim_dax::app::ui_catalogue::types
