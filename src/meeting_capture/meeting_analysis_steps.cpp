/*
 * Claims a meeting for analysis, saves and announces its changing record, and hands the work to
 * the task runtime. The record is written to disk before it is announced.
 * open_meeting_for_analysis and mark_meeting_analysis return their failures, while
 * store_analysis_outcome only logs a failed save.
 */
#include "meeting_capture/meeting_analysis_steps.h"

#include "meeting_capture/meeting_dirs.h"
#include "meeting_capture/meeting_session_store.h"
#include "platform/log/log.h"

namespace wim_dax::meeting_capture {

std::expected<OpenedMeeting, std::string> open_meeting_for_analysis(MeetingCaptureManager& manager,
                                                                    std::string_view id) {
    // The guard comes first so that the record is read while the operation is held; if a later
    // step fails, the guard is destroyed with the return.
    auto guard = manager.begin_meeting_operation(id);
    if (!guard) {
        return std::unexpected(guard.error());
    }
    auto dir = resolve_meeting_dir(id);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    auto session = read_meeting_session(*dir);
    if (!session) {
        return std::unexpected(session.error());
    }
    return OpenedMeeting{std::move(*guard), std::move(*dir), std::move(*session)};
}

std::expected<void, std::string> mark_meeting_analysis(const MeetingAnalysisServices& services,
                                                       const std::filesystem::path& dir,
                                                       MeetingSession& session,
                                                       std::string_view state) {
    // The change is made on a copy, so a failed save leaves the caller's session as it was and
    // announces nothing.
    MeetingSession marked = session;
    marked.state = std::string(state);
    marked.analysis_error.reset();
    if (auto written = write_meeting_session(dir, marked); !written) {
        return written;
    }
    session = std::move(marked);
    emit_meeting_updated(*services.events, session);
    return {};
}

void settle_recovered_meeting(MeetingSession& session) {
    if (session.error == kRecoveredMeetingMessage) {
        session.error.reset();
    }
}

void store_analysis_outcome(const MeetingAnalysisServices& services,
                            const std::filesystem::path& dir, const MeetingSession& session,
                            std::string_view what) {
    if (auto written = write_meeting_session(dir, session); !written) {
        log::error(kMeetingLogTarget, "Meeting {} status could not be saved: {}", what,
                   written.error());
    }
    emit_meeting_updated(*services.events, session);
}

void start_analysis_task(const MeetingAnalysisServices& services, std::function<void()> job,
                         const std::function<void(const std::string&)>& abandon) {
    // The services hold the runtime weakly; the lock keeps it alive through spawn and gives null
    // once it is gone.
    const auto runtime = services.runtime.lock();
    if (runtime && runtime->spawn(std::move(job))) {
        return;
    }
    // `job` may already have been moved from here, so `abandon` must carry everything it needs
    // itself.
    abandon("The task runtime has stopped.");
}

}  // namespace wim_dax::meeting_capture
