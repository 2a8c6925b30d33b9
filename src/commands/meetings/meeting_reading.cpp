/*
 * Reads meetings straight from their folders, turning an id into a folder with resolve_meeting_dir
 * before a file in it is touched. Listing is lenient and passes over what it cannot read, while
 * reading or revealing one meeting returns the first error it meets.
 */
#include "commands/meetings/meeting_reading.h"

#include <algorithm>
#include <filesystem>

#include "meeting_capture/meeting_dirs.h"
#include "meeting_capture/meeting_files.h"
#include "meeting_capture/meeting_json.h"
#include "meeting_capture/meeting_session_store.h"
#include "platform/text/utf8.h"

namespace wim_dax::commands::meetings {

namespace mc = meeting_capture;

std::expected<std::vector<mc::MeetingSession>, std::string> list_meetings() {
    auto root = mc::meetings_root_dir();
    if (!root) {
        return std::unexpected(root.error());
    }
    std::error_code error;
    // The error_code form reports a root that cannot be opened as a value instead of throwing.
    std::filesystem::directory_iterator entries(*root, error);
    if (error) {
        return std::unexpected(error.message());
    }
    std::vector<mc::MeetingSession> sessions;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) {
            break;
        }
        // The entry's name is taken as an id and must resolve like one sent by a caller; other
        // entries are skipped.
        const auto dir =
            mc::resolve_meeting_dir(text::utf8_lossy(entries->path().filename().native()));
        if (!dir) {
            continue;
        }
        // A folder whose session cannot be read is left out, so one damaged meeting does not hide
        // the rest.
        if (auto session = mc::read_meeting_session(*dir)) {
            sessions.push_back(std::move(*session));
        }
    }
    // The directory iterator promises no order, so the sort is what puts the list in time order.
    std::ranges::stable_sort(sessions, std::ranges::greater{}, &mc::MeetingSession::created_at);
    return sessions;
}

std::expected<mc::MeetingDetail, std::string> read_meeting(std::string_view id) {
    auto dir = mc::resolve_meeting_dir(id);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    auto session = mc::read_meeting_session(*dir);
    if (!session) {
        return std::unexpected(session.error());
    }
    mc::MeetingDetail detail{.session = std::move(*session)};
    // The session's flags decide which files are opened. Without the flag the segments stay empty
    // and no error arises; with it, a missing, oversized or malformed transcript fails the whole
    // read.
    if (detail.session.transcript_ready) {
        auto text = mc::read_meeting_document(*dir / "transcript.json", mc::kTranscriptLimitBytes);
        if (!text) {
            return std::unexpected(text.error());
        }
        auto segments = mc::parse_meeting_segments(*text);
        if (!segments) {
            return std::unexpected(segments.error());
        }
        detail.segments = std::move(*segments);
    }
    if (detail.session.summary_ready) {
        auto summary = mc::read_meeting_document(*dir / "summary.md", mc::kSummaryLimitBytes);
        if (!summary) {
            return std::unexpected(summary.error());
        }
        detail.summary = std::move(*summary);
    }
    return detail;
}

std::expected<void, std::string> reveal_meeting(opener::Opener& opener, std::string_view id) {
    auto dir = mc::resolve_meeting_dir(id);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    std::error_code error;
    // canonical needs the file to exist and resolves symbolic links, so a missing session file
    // ends here and the opener gets an absolute path.
    const auto session = std::filesystem::canonical(*dir / "session.json", error);
    if (error) {
        return std::unexpected(error.message());
    }
    return opener.reveal_path(session);
}

}  // namespace wim_dax::commands::meetings
