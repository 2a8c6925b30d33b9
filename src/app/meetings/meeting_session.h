#pragma once

// Meeting folders and their session records, as far as start-up needs them: the meetings root,
// the folder of one meeting, and reading and writing `session.json` with every member kept.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wim_dax::app {

struct TrackStats {
    std::uint64_t frames = 0;  // samples in the track
    nlohmann::json other_members = nlohmann::json::object();
};

struct MeetingSession {
    std::string state;
    std::optional<std::string> error;  // shown to the user
    std::uint64_t duration_ms = 0;
    TrackStats system;
    TrackStats microphone;
    nlohmann::json other_members = nlohmann::json::object();  // written back as they were read
};

// A meeting being recorded, as far as the exit needs it.
struct ActiveMeeting {
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> stopped{false};
};

// The shared state of meeting capture that start-up and the exit touch.
class MeetingCaptureManager {
public:
    // Set from creation until the start-up recovery has finished its scan.
    std::atomic<bool> recovery_in_progress{true};

    std::mutex mutex;
    std::shared_ptr<ActiveMeeting> active;  // none while no meeting is recorded
};

inline constexpr std::uint64_t kMaxSessionFileBytes = 65'536;

// `<data directory>/meetings`, created when missing.
std::expected<std::filesystem::path, std::string> meetings_root_dir();

// The folder of the meeting `id` (a UUID in its canonical lower-case form) under the root;
// "Invalid meeting identifier." for any other text, "Meeting directories cannot be symbolic
// links." for a link, the file system's text when nothing is there.
std::expected<std::filesystem::path, std::string> resolve_meeting_dir(std::string_view id);

std::expected<MeetingSession, std::string> read_meeting_session(
    const std::filesystem::path& meeting_dir);

// Replaces `session.json` whole: a reader sees the old record or the new one.
std::expected<void, std::string> write_meeting_session(const std::filesystem::path& meeting_dir,
                                                       const MeetingSession& session);

}  // namespace wim_dax::app
