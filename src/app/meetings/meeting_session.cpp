/*
 * Finds a meeting's folder from its id and reads and writes the session file in it. A read takes
 * the known members out of the parsed object one by one, and what remains is kept as other
 * members; a write starts from that remainder and lays the known members over it. Members this
 * code does not know thus survive a read followed by a write. Failures come back as text, and the
 * first one ends the operation.
 */
#include "app/meetings/meeting_session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include <fmt/core.h>

#include "app/storage/storage_paths.h"
#include "platform/json/json_text.h"
#include "platform/kv_store/file_write.h"
#include "platform/posix/system_error.h"

namespace wim_dax::app {
namespace {

using nlohmann::json;

constexpr std::string_view kSessionFile = "session.json";

// Accepts 36 characters with hyphens at positions 8, 13, 18 and 23 and lowercase hex digits
// elsewhere. Neither a slash nor a dot gets through, so an accepted id names a direct child of the
// root. Uppercase digits are refused, which leaves one spelling for each id. The version digit is
// not looked at.
bool is_canonical_uuid(std::string_view id) {
    if (id.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = id[i];
        const bool fits =
            hyphen_place ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!fits) {
            return false;
        }
    }
    return true;
}

// Takes the member out of `object`, or fails with the reader's sentence.
std::expected<json, std::string> take(json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) {
        return std::unexpected(fmt::format("missing field `{}`", name));
    }
    // Moved out before the erase, which destroys the member and makes the iterator invalid.
    json value = std::move(*it);
    object.erase(it);
    return value;
}

std::expected<std::uint64_t, std::string> take_count(json& object, const char* name) {
    auto value = take(object, name);
    if (!value) {
        return std::unexpected(value.error());
    }
    // Refuses -1 and 1.5 as well as strings and null, so the conversion below cannot wrap or cut a
    // value.
    if (!value->is_number_unsigned()) {
        return std::unexpected(
            fmt::format("invalid type for `{}`, expected an unsigned number", name));
    }
    return value->get<std::uint64_t>();
}

std::expected<TrackStats, std::string> take_track(json& object, const char* name) {
    auto value = take(object, name);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (!value->is_object()) {
        return std::unexpected(fmt::format("invalid type for `{}`, expected an object", name));
    }
    auto frames = take_count(*value, "frames");
    if (!frames) {
        return std::unexpected(frames.error());
    }
    // Filled by position: the frame count, then what is left of the object. As take_count has
    // removed "frames" by now, the count is not held twice.
    return TrackStats{*frames, std::move(*value)};
}

// Works on its own copy of the parsed object and uses it up. The order of the steps decides which
// message a file with several defects gives: `state` is checked first, `microphone` last.
std::expected<MeetingSession, std::string> session_from(json members) {
    if (!members.is_object()) {
        return std::unexpected(std::string("invalid type, expected a session object"));
    }
    MeetingSession session;
    auto state = take(members, "state");
    if (!state) {
        return std::unexpected(state.error());
    }
    if (!state->is_string()) {
        return std::unexpected(std::string("invalid type for `state`, expected a string"));
    }
    session.state = state->get<std::string>();
    // The one known member that may be missing. Missing and null both leave session.error empty,
    // and a later write turns both into an explicit null.
    if (const auto error = members.find("error"); error != members.end()) {
        if (!error->is_null() && !error->is_string()) {
            return std::unexpected(std::string("invalid type for `error`, expected a string"));
        }
        if (error->is_string()) {
            session.error = error->get<std::string>();
        }
        // Erased only after its text has been copied, because `error` points into `members`. Null
        // is removed too, so the member does not end up among the others.
        members.erase(error);
    }
    auto duration = take_count(members, "duration_ms");
    if (!duration) {
        return std::unexpected(duration.error());
    }
    auto system = take_track(members, "system");
    if (!system) {
        return std::unexpected(system.error());
    }
    auto microphone = take_track(members, "microphone");
    if (!microphone) {
        return std::unexpected(microphone.error());
    }
    session.duration_ms = *duration;
    session.system = std::move(*system);
    session.microphone = std::move(*microphone);
    // Has to come after all the takes: by now the five known members are gone, and only unknown
    // ones are carried along.
    session.other_members = std::move(members);
    return session;
}

json track_json(const TrackStats& track) {
    json members = track.other_members;
    // Set after the copy, so the current count wins over any "frames" among the other members.
    members["frames"] = track.frames;
    return members;
}

}  // namespace

std::expected<std::filesystem::path, std::string> meetings_root_dir() {
    auto data = app_data_dir();
    if (!data) {
        return std::unexpected(data.error());
    }
    const auto root = *data / "meetings";
    // Asking for the root also creates it when needed, so resolving an id can make the folder as a
    // side effect.
    if (auto made = ensure_dir(root); !made) {
        return std::unexpected(made.error());
    }
    return root;
}

std::expected<std::filesystem::path, std::string> resolve_meeting_dir(std::string_view id) {
    if (!is_canonical_uuid(id)) {
        return std::unexpected(std::string("Invalid meeting identifier."));
    }
    auto root = meetings_root_dir();
    if (!root) {
        return std::unexpected(root.error());
    }
    const auto dir = *root / std::string(id);
    struct stat status {};
    // lstat looks at the entry itself. With stat a link would be followed, and the test for links
    // below could never succeed. A folder that does not exist fails here, so a returned path was
    // present at this moment.
    if (::lstat(dir.c_str(), &status) != 0) {
        return std::unexpected(posix::system_error_text(errno));
    }
    if (S_ISLNK(status.st_mode)) {
        return std::unexpected(std::string("Meeting directories cannot be symbolic links."));
    }
    return dir;
}

std::expected<MeetingSession, std::string> read_meeting_session(
    const std::filesystem::path& meeting_dir) {
    const auto path = meeting_dir / kSessionFile;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::unexpected(posix::system_error_text(errno));
    }
    // Tested before anything is read, so an oversized file is never loaded into memory; one of
    // exactly kMaxSessionFileBytes still passes. As lstat does not follow links, a linked session
    // file is refused here too.
    if (!S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > kMaxSessionFileBytes) {
        return std::unexpected(std::string("Meeting metadata is too large."));
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (!file || !(text << file.rdbuf())) {
        return std::unexpected(posix::system_error_text(errno));
    }
    // Written with its full path because the using declaration above makes plain `json` the
    // nlohmann type here, not the project's namespace.
    auto parsed = ::wim_dax::json::parse_json_text(text.str());
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    return session_from(std::move(*parsed));
}

std::expected<void, std::string> write_meeting_session(const std::filesystem::path& meeting_dir,
                                                       const MeetingSession& session) {
    // The copy leaves `session` untouched, and each assignment below replaces a member of the same
    // name, so the struct's fields win over the carried ones.
    nlohmann::json members = session.other_members;
    members["state"] = session.state;
    members["error"] = session.error ? nlohmann::json(*session.error) : nlohmann::json(nullptr);
    members["duration_ms"] = session.duration_ms;
    members["system"] = track_json(session.system);
    members["microphone"] = track_json(session.microphone);
    return kv_store::write_file_atomically(meeting_dir / kSessionFile, members.dump(2));
}

}  // namespace wim_dax::app
