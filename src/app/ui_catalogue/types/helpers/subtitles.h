#pragma once

// The boundary types described under the module path "helpers::subtitles".

#include "app/ui_catalogue/types/module_group.h"
#include "history/subtitles_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<history::TimedSegment> kHelpersSubtitlesTypes{"helpers::subtitles"};

}  // namespace wim_dax::app::ui_catalogue::types
