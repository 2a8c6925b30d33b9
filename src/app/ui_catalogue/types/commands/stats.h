#pragma once

// The boundary types described under the module path "commands::stats".

#include "app/ui_catalogue/types/module_group.h"
#include "history/history_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<history::DictationStats> kCommandsStatsTypes{"commands::stats"};

}  // namespace wim_dax::app::ui_catalogue::types
