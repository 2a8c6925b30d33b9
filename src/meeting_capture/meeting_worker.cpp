/*
 * Runs one meeting recording from start to end on the calling thread. The sink is registered
 * before the capture and removed after it, the outcome is written to the session file, and only
 * then do the finished flag, the event and the tray follow. A failed capture, returned or thrown,
 * ends as "interrupted" with its message.
 */
#include <exception>

#include "meeting_capture/meeting_recording.h"
#include "meeting_capture/meeting_session_store.h"
#include "platform/log/log.h"

namespace wim_dax::meeting_capture {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::meeting_capture";

// An exception must not leave the meeting unfinished: no later recording could start.
std::optional<std::string> record(const MeetingRecordingServices& services,
                                  const std::filesystem::path& meeting_dir, std::uint64_t context,
                                  MeetingSession& session, ActiveMeeting& meeting,
                                  threads::Receiver<MeetingAudioChunk>& samples) {
    try {
        // The session is passed by reference, so what the capture changed in it before an
        // exception is still stored.
        return run_meeting_capture(services, meeting_dir, context, session, meeting, samples);
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

}  // namespace

void run_meeting_worker(const MeetingRecordingServices& services,
                        const std::filesystem::path& meeting_dir, MeetingSession session,
                        const std::shared_ptr<ActiveMeeting>& meeting) {
    const auto context = next_meeting_context_id();
    auto samples = register_meeting_sink(context, meeting);
    const auto message = record(services, meeting_dir, context, session, *meeting, samples);
    remove_meeting_sink(context);
    session.state = message ? "interrupted" : "recorded";
    session.error = message;
    if (auto written = write_meeting_session(meeting_dir, session); !written) {
        log::error(kLogTarget, "Failed to persist meeting status: {}", written.error());
    }
    // Set even when the write above failed, as a meeting that never finishes would block the next
    // one.
    meeting->finished.store(true, std::memory_order_release);
    emit_meeting_updated(*services.events, session);
    if (services.refresh_tray) {
        services.refresh_tray();
    }
}

}  // namespace wim_dax::meeting_capture
