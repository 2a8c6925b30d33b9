/*
 * Prepares a meeting on disk and starts the thread that records it. The checks that need no folder
 * come first, then the folder is created, the "starting" session is written into it and the
 * storage thread is launched with its own copies. The first failing step returns its error text
 * and the later ones do not run.
 */
#include "meeting_capture/meeting_start.h"

#include <chrono>
#include <system_error>

#include "meeting_capture/meeting_dirs.h"
#include "meeting_capture/meeting_session_store.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "platform/threads/thread.h"

namespace wim_dax::meeting_capture {
namespace {

namespace fs = std::filesystem;

// 256 × 1,048,576 bytes; exactly this much free space is enough.
constexpr std::int64_t kStartSpaceBytes = 268'435'456;
constexpr std::size_t kTitleChars = 120;

// `create_directory` returns false without an error when the folder already exists. That case is
// turned into `file_exists` here, so a new recording never goes into another meeting's folder.
std::expected<void, std::string> make_private_dir(const fs::path& dir) {
    std::error_code error;
    if (!fs::create_directory(dir, error)) {
        return std::unexpected(error ? error.message()
                                     : std::make_error_code(std::errc::file_exists).message());
    }
    // Replaces whatever mode the umask left with read, write and search for the owner alone.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error) {
        return std::unexpected(error.message());
    }
    return {};
}

MeetingSession initial_session(const std::string& id, const MeetingStartRequest& request,
                               const std::string& source_name) {
    MeetingSession session;
    session.id = id;
    session.title = meeting_title(request.title);
    session.created_at = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    session.state = "starting";
    session.system_source = source_name;
    session.system_process_id = request.process_id;
    session.microphone_id = request.microphone_id;
    session.include_microphone = request.include_microphone;
    session.sample_rate = kTrackSampleRate;
    session.backend = "PulseAudio separate audio/microphone streams";
    return session;
}

}  // namespace

std::string new_meeting_id() {
    return random::uuid_v4();
}

std::string meeting_title(std::string_view title) {
    const auto trimmed = text::trim_ascii(title);
    if (trimmed.empty()) {
        return "Meeting";
    }
    std::size_t end = 0;
    // Steps by whole decoded characters, so the cut does not split a multi-byte one: 130 two-byte
    // letters are cut after 120 of them, at byte 240. Trimming comes first, so leading blanks do
    // not use up the limit.
    for (std::size_t chars = 0; end < trimmed.size() && chars < kTitleChars; ++chars) {
        end += text::decode_utf8_at(trimmed, end).length;
    }
    return std::string(trimmed.substr(0, end));
}

std::expected<MeetingSession, std::string> start_meeting_recording(
    const MeetingRecordingServices& services, const std::string& id,
    const MeetingStartRequest& request, const std::string& source_name,
    const std::shared_ptr<ActiveMeeting>& meeting) {
    const auto root = meetings_root_dir();
    if (!root) {
        return std::unexpected(root.error());
    }
    const auto dir = *root / id;
    if (!dir.has_parent_path()) {
        return std::unexpected(std::string("Missing meeting store"));
    }
    // Asks about the parent, as the meeting's own folder does not exist yet.
    const auto space = available_disk_space(*services.bridge, dir.parent_path());
    if (!space) {
        return std::unexpected(space.error());
    }
    if (*space < kStartSpaceBytes) {
        return std::unexpected(std::string(
            "At least 256 MB of free disk space is required to start a meeting recording."));
    }
    if (auto made = make_private_dir(dir); !made) {
        return std::unexpected(made.error());
    }
    const auto session = initial_session(id, request, source_name);
    if (auto written = write_meeting_session(dir, session); !written) {
        return std::unexpected(written.error());
    }
    // Detached: it holds the meeting's services and state by shared pointer and copies the
    // rest.
    auto started = threads::spawn_detached(
        {.name = "meeting-storage"},
        [services, dir, session, meeting] { run_meeting_worker(services, dir, session, meeting); });
    if (!started) {
        return std::unexpected(started.error());
    }
    // A snapshot: the worker was given its own copy, so later states do not show up in this one.
    return session;
}

}  // namespace wim_dax::meeting_capture
