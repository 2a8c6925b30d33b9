#pragma once

// The meeting page's commands.

#include <expected>
#include <memory>
#include <string>

#include "meeting_capture/meeting_analysis_services.h"
#include "meeting_capture/meeting_capture_bridge.h"
#include "meeting_capture/meeting_manager.h"
#include "meeting_capture/meeting_recording.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "platform/opener/opener.h"
#include "platform/tasks/task_runtime.h"

namespace wim_dax::commands::meetings {

struct MeetingCommandServices {
    std::shared_ptr<meeting_capture::MeetingCaptureManager> manager;
    std::shared_ptr<meeting_capture::MeetingCaptureBridge> bridge;
    std::shared_ptr<opener::Opener> opener;
    std::shared_ptr<platform::EventSink> events;
    std::weak_ptr<tasks::TaskRuntime> runtime;  // file work and native queries run on its pool
    meeting_capture::MeetingRecordingServices recording;  // what a started recording uses
    // What transcription and summary use; none: the two commands are not offered.
    std::shared_ptr<const meeting_capture::MeetingAnalysisServices> analysis;
};

// get_meeting_capabilities, request_meeting_permissions, list_meetings, start_meeting,
// stop_meeting, read_meeting, transcribe_meeting, summarize_meeting, reveal_meeting,
// delete_meeting and cancel_meeting_analysis.
std::expected<void, std::string> register_meeting_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const MeetingCommandServices> services);

}  // namespace wim_dax::commands::meetings
