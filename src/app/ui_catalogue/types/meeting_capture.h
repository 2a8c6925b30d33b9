#pragma once

// The boundary types described under the module path "meeting_capture".

#include "app/ui_catalogue/types/module_group.h"
#include "meeting_capture/meeting_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<meeting_capture::MeetingCapabilities, meeting_capture::MeetingSession,
                             meeting_capture::MeetingDetail, meeting_capture::MeetingSegment,
                             meeting_capture::MeetingSource, meeting_capture::MeetingMicrophone>
    kMeetingCaptureTypes{"meeting_capture"};

}  // namespace wim_dax::app::ui_catalogue::types
