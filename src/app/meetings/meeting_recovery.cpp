/*
 * Walks the meetings root, picks the sessions whose work was cut off, finalizes their partial
 * tracks and writes each session back as interrupted. Entries that do not resolve to a meeting
 * folder, or whose session cannot be read, are passed over, while a failed repair ends the walk.
 * The thread body clears the manager's recovering mark whichever way the walk ended.
 */
#include "app/meetings/meeting_recovery.h"

#include <sys/stat.h>

#include <array>

#include "app/meetings/partial_track.h"
#include "meeting_capture/meeting_dirs.h"
#include "meeting_capture/meeting_manager.h"
#include "meeting_capture/meeting_session_store.h"
#include "platform/log/log.h"
#include "platform/text/utf8.h"

namespace wim_dax::app {
namespace {

using meeting_capture::MeetingSession;

constexpr std::string_view kLogTarget = "meeting_recovery";
// States of work under way. Found on disk at a start, one of them means that the work never
// reached its end.
constexpr std::array<std::string_view, 5> kInterruptedStates = {"starting", "recording", "stopping",
                                                                "transcribing", "summarizing"};

// Only asks whether the path resolves; the file is not opened, and any error counts as absent.
bool metadata_readable(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool was_interrupted(const std::filesystem::path& dir, const MeetingSession& session) {
    return metadata_readable(dir / "microphone.partial.wav") ||
           metadata_readable(dir / "system.partial.wav") ||
           std::ranges::find(kInterruptedStates, session.state) != kInterruptedStates.end();
}

std::expected<void, std::string> recover_meeting(const std::filesystem::path& dir,
                                                 MeetingSession session) {
    session.state = "interrupted";
    session.error = std::string(meeting_capture::kRecoveredMeetingMessage);
    // The tracks come first and the session file last. If a track fails, the file on disk still
    // has its old state, so the next run can find the meeting again.
    for (const std::string_view track : {"microphone", "system"}) {
        if (auto finalized = finalize_partial_track(dir, session, track); !finalized) {
            return finalized;
        }
    }
    return meeting_capture::write_meeting_session(dir, session);
}

}  // namespace

std::expected<void, std::string> recover_meetings() {
    auto root = meeting_capture::meetings_root_dir();
    if (!root) {
        return std::unexpected(root.error());
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(*root, error);
    if (error) {
        return std::unexpected(error.message());
    }
    // Advanced with an error code, since the plain ++ would throw on a read failure.
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) {
            break;
        }
        const auto id = text::utf8_lossy(entries->path().filename().native());
        auto dir = meeting_capture::resolve_meeting_dir(id);
        if (!dir) {
            continue;
        }
        auto session = meeting_capture::read_meeting_session(*dir);
        if (!session || !was_interrupted(*dir, *session)) {
            continue;
        }
        if (auto recovered = recover_meeting(*dir, std::move(*session)); !recovered) {
            return recovered;
        }
    }
    return {};
}

void recover_interrupted_meetings(const shell::AppHandle& app) {
    const auto outcome = recover_meetings();
    if (const auto manager = app->try_state<meeting_capture::MeetingCaptureManager>()) {
        // Cleared before the outcome is looked at: left set after a failure, the mark would claim
        // a running recovery until the application ends.
        manager->recovering.store(false, std::memory_order_release);
    }
    if (!outcome) {
        log::warn(kLogTarget, "Meeting recovery needs attention: {}", outcome.error());
    }
}

}  // namespace wim_dax::app
