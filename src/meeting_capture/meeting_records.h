#pragma once

// The records of meeting capture: the session record of "session.json" with its track
// statistics, what the native capture reports of itself, and what a page reads of a meeting.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::meeting_capture {

// The `error` start-up recovery gives a meeting that a crash or a quit interrupted. It asks for a
// new analysis, so a finished one takes it away.
inline constexpr std::string_view kRecoveredMeetingMessage =
    "Wim Dax closed during this meeting or analysis. Original audio was preserved; retry "
    "transcription below.";

struct TrackStats {
    std::uint64_t frames = 0;  // received and inserted silence together
    std::uint64_t received_frames = 0;
    std::uint64_t inserted_silence_frames = 0;
    std::uint64_t overlap_frames = 0;  // received, dropped as already written
    std::optional<std::int64_t> first_timestamp_us;
    std::vector<std::int32_t> source_sample_rates;  // distinct, in order of first appearance
    std::vector<std::int32_t> source_channel_counts;
    float peak = 0.0F;  // after clamping, always finite

    bool operator==(const TrackStats&) const = default;
};

struct MeetingSession {
    std::string id;
    std::string title;
    std::int64_t created_at = 0;  // milliseconds since the epoch
    std::string state;
    std::optional<std::string> error;
    std::string system_source;
    std::int32_t system_process_id = 0;  // 0: all system audio
    std::string microphone_id;
    bool include_microphone = false;
    std::uint32_t sample_rate = 0;
    std::uint64_t duration_ms = 0;
    std::uint64_t dropped_buffers = 0;
    TrackStats system;
    TrackStats microphone;
    bool transcript_ready = false;
    bool summary_ready = false;
    std::optional<std::string> analysis_error;
    std::string backend;

    bool operator==(const MeetingSession&) const = default;
};

struct MeetingSource {
    std::int32_t id = 0;  // process id
    std::string name;
    std::string bundle_id;

    bool operator==(const MeetingSource&) const = default;
};

struct MeetingMicrophone {
    std::string id;
    std::string name;

    bool operator==(const MeetingMicrophone&) const = default;
};

struct MeetingCapabilities {
    bool supported = false;
    bool screen_permission = false;
    bool microphone_permission = false;
    std::vector<MeetingSource> applications;
    std::vector<MeetingMicrophone> microphones;

    bool operator==(const MeetingCapabilities&) const = default;
};

struct NativeStatus {
    std::string state;
    std::optional<std::string> error;

    bool operator==(const NativeStatus&) const = default;
};

// One passage of "transcript.json".
struct MeetingSegment {
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    std::string speaker;
    std::string text;

    bool operator==(const MeetingSegment&) const = default;
};

struct MeetingDetail {
    MeetingSession session;
    std::vector<MeetingSegment> segments;
    std::optional<std::string> summary;
};

}  // namespace wim_dax::meeting_capture
