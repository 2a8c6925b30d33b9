/*
 * Starts a recording in two waits on the blocking pool, first for the capabilities and then for
 * the start itself. Between them the request is checked and the manager's single place is claimed,
 * so a second start is refused while the first is still under way. The ActiveMeeting is shared by
 * the manager and the job, and its `finished` flag is what frees the place again.
 */
#include "commands/meetings/meeting_start.h"

#include <algorithm>

#include "commands/meetings/blocking_call.h"
#include "meeting_capture/native_answers.h"

namespace wim_dax::commands::meetings {
namespace {

namespace mc = meeting_capture;

// Returns the display name of the audio source. Process id 0 means all system audio, a negative id
// is refused, and a positive one must be among the applications just found.
std::expected<std::string, std::string> check_request(const mc::MeetingCapabilities& found,
                                                      const mc::MeetingStartRequest& request) {
    if (!found.supported) {
        return std::unexpected(std::string(mc::kNoCaptureText));
    }
    // A missing microphone permission matters only when the microphone is to be recorded.
    if (!found.screen_permission || (request.include_microphone && !found.microphone_permission)) {
        return std::unexpected(std::string(
            "Allow recording permissions, then restart Wim Dax if the system asks you to."));
    }
    if (request.process_id < 0) {
        return std::unexpected(std::string("Invalid audio source."));
    }
    // 512 bytes pass and 513 do not. An embedded zero is refused because a C string would end at
    // it.
    if (request.microphone_id.size() > 512 ||
        request.microphone_id.find('\0') != std::string::npos) {
        return std::unexpected(std::string("Invalid microphone."));
    }
    if (request.process_id == 0) {
        return std::string(mc::kAllSystemAudio);
    }
    const auto source =
        std::ranges::find(found.applications, request.process_id, &mc::MeetingSource::id);
    if (source == found.applications.end()) {
        return std::unexpected(std::string("Selected source application is no longer running."));
    }
    return source->name;
}

// Takes the manager's place for the new recording, or says why it cannot.
std::expected<void, std::string> claim_recording(mc::MeetingCaptureManager& manager,
                                                 std::shared_ptr<mc::ActiveMeeting> meeting) {
    // Both locks are held to the end, so no other holder can slip in between the checks and the
    // assignment. Code that takes both must take active_mutex first, or two threads could
    // deadlock.
    std::lock_guard active(manager.active_mutex);
    // A finished meeting may still sit in `active`; it counts as free and is replaced below.
    if (manager.active && !manager.active->finished.load(std::memory_order_acquire)) {
        return std::unexpected(std::string("A meeting is already recording or stopping."));
    }
    std::lock_guard operations(manager.operations_mutex);
    if (!manager.operations.empty()) {
        return std::unexpected(
            std::string("A meeting operation is already running. Wait for it or cancel analysis "
                        "before starting a recording."));
    }
    manager.active = std::move(meeting);
    return {};
}

void refresh_tray(const mc::MeetingRecordingServices& recording) {
    // The callback is optional, and calling an empty one would fail.
    if (recording.refresh_tray) {
        recording.refresh_tray();
    }
}

}  // namespace

std::expected<mc::MeetingSession, std::string> start_meeting(
    const MeetingCommandServices& services, const mc::MeetingStartRequest& request) {
    if (services.manager->recovering.load(std::memory_order_acquire)) {
        return std::unexpected(
            std::string("Recovering saved meetings. Please try again in a moment."));
    }
    const auto bridge = services.bridge;
    const auto found = on_blocking_pool<mc::MeetingCapabilities>(
        services.runtime, [bridge] { return mc::query_meeting_capabilities(*bridge); });
    if (!found) {
        return std::unexpected(found.error());
    }
    const auto source_name = check_request(*found, request);
    if (!source_name) {
        return std::unexpected(source_name.error());
    }
    auto meeting = std::make_shared<mc::ActiveMeeting>();
    meeting->id = mc::new_meeting_id();
    // Claimed before the job is spawned; on refusal nothing has changed and the tray is left
    // alone.
    if (auto claimed = claim_recording(*services.manager, meeting); !claimed) {
        return std::unexpected(claimed.error());
    }
    const auto recording = services.recording;
    refresh_tray(recording);
    // Every failure, an exception in the job included, frees the place for the next start.
    auto started = on_blocking_pool<mc::MeetingSession>(
        services.runtime, [recording, meeting, request, name = *source_name] {
            return mc::start_meeting_recording(recording, meeting->id, request, name, meeting);
        });
    // The release store pairs with the acquire load in claim_recording. The tray is refreshed a
    // second time because the first refresh already saw the claimed place.
    if (!started) {
        meeting->finished.store(true, std::memory_order_release);
        refresh_tray(recording);
    }
    return started;
}

}  // namespace wim_dax::commands::meetings
