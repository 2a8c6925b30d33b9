#pragma once

// The steps that transcription and summary share: taking the one meeting operation with the
// meeting's folder and record, marking the record as running, starting the job, and saving and
// announcing the outcome.

#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "meeting_capture/meeting_analysis_services.h"
#include "meeting_capture/meeting_records.h"

namespace wim_dax::meeting_capture {

inline constexpr std::string_view kMeetingLogTarget = "wim_dax::meeting_capture";

struct OpenedMeeting {
    MeetingOperationGuard guard;
    std::filesystem::path dir;
    MeetingSession session;
};

// begin_meeting_operation, resolve_meeting_dir and read_meeting_session, in this order.
std::expected<OpenedMeeting, std::string> open_meeting_for_analysis(MeetingCaptureManager& manager,
                                                                    std::string_view id);

// `state` set and `analysis_error` cleared, saved, then announced.
std::expected<void, std::string> mark_meeting_analysis(const MeetingAnalysisServices& services,
                                                       const std::filesystem::path& dir,
                                                       MeetingSession& session,
                                                       std::string_view state);

// A finished analysis answers the recovery's call to retry one; other capture problems stay.
void settle_recovered_meeting(MeetingSession& session);

// Saves the finished record (a failure is logged as "Meeting {what} status could not be saved")
// and announces it whether or not it was saved.
void store_analysis_outcome(const MeetingAnalysisServices& services,
                            const std::filesystem::path& dir, const MeetingSession& session,
                            std::string_view what);

// Runs `job` as one task on the runtime; when the runtime has stopped, `job` is given up and
// `abandon` runs on this thread with the reason.
void start_analysis_task(const MeetingAnalysisServices& services, std::function<void()> job,
                         const std::function<void(const std::string&)>& abandon);

// `run` as one task, then `finish` with its outcome on every path: an exception, or a runtime
// that has stopped, is a failure with its text.
template <typename Job, typename Run, typename Finish>
void start_analysis_job(const MeetingAnalysisServices& services, std::shared_ptr<Job> job, Run run,
                        Finish finish) {
    start_analysis_task(
        services,
        [job, run, finish] {
            decltype(run(*job)) outcome;
            try {
                outcome = run(*job);
            } catch (const std::exception& error) {
                outcome = std::unexpected(std::string(error.what()));
            }
            finish(*job, outcome);
        },
        [job, finish](const std::string& reason) { finish(*job, std::unexpected(reason)); });
}

}  // namespace wim_dax::meeting_capture
