#pragma once

// The boundary types described under the module path "meeting_capture::storage".

#include "app/ui_catalogue/types/module_group.h"
#include "meeting_capture/meeting_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<meeting_capture::TrackStats> kMeetingCaptureStorageTypes{
    "meeting_capture::storage"};

}  // namespace wim_dax::app::ui_catalogue::types
