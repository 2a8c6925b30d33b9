/*
 * Reads and writes the session record of a meeting folder and sends changed sessions to the
 * windows. Reading checks the file's kind and size before loading and parsing it, and a failure
 * comes back as text.
 */
#include "meeting_capture/meeting_session_store.h"

#include <sys/stat.h>

#include "meeting_capture/meeting_files.h"
#include "meeting_capture/meeting_json.h"

namespace wim_dax::meeting_capture {
namespace {

constexpr std::string_view kSessionFile = "session.json";

}  // namespace

std::expected<MeetingSession, std::string> read_meeting_session(
    const std::filesystem::path& meeting_dir) {
    const auto path = meeting_dir / kSessionFile;
    struct stat status {};
    // `lstat` does not follow links, so a symbolic link named "session.json" is refused below as
    // not being a regular file.
    if (::lstat(path.c_str(), &status) != 0) {
        return std::unexpected(last_error_text());
    }
    // A file of exactly 65,536 bytes passes.
    if (!S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > kSessionLimitBytes) {
        return std::unexpected(std::string("Meeting metadata is too large."));
    }
    // The file can grow between the check above and this read, so the limit goes along again.
    auto text = read_meeting_document(path, kSessionLimitBytes);
    if (!text) {
        return std::unexpected(text.error());
    }
    return parse_meeting_session(*text);
}

std::expected<void, std::string> write_meeting_session(const std::filesystem::path& meeting_dir,
                                                       const MeetingSession& session) {
    return write_file_atomically(meeting_dir / kSessionFile, meeting_session_text(session));
}

void emit_meeting_updated(platform::EventSink& events, const MeetingSession& session) {
    // The sink takes an unordered value; receivers look keys up by name.
    const nlohmann::json payload{{"id", session.id},
                                 {"state", session.state},
                                 {"session", nlohmann::json::parse(to_json(session).dump())}};
    (void)events.emit(kMeetingUpdatedEvent, payload);
}

}  // namespace wim_dax::meeting_capture
