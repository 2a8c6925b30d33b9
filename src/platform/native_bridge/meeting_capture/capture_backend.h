#pragma once

// What a meeting capture needs of the sound server, as small interfaces, so that tests can
// watch or hold its calls.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/pulse_connection.h"

namespace wim_dax::platform::native_bridge {

// One piece of a track, already 16 kHz mono.
struct CapturedBuffer {
    std::int32_t track = 0;
    std::vector<float> samples;
    std::chrono::steady_clock::time_point arrival;
    std::int32_t source_rate = 0;
    std::int32_t source_channels = 0;
};

// What the sound server reports to a capture. Called from the server's thread: only queues work.
class CaptureEvents {
public:
    virtual ~CaptureEvents() = default;
    virtual void buffer_arrived(CapturedBuffer buffer) = 0;
    // The server ended a track of a running capture; `message` says why.
    virtual void stopped_by_system(std::string message) = 0;
};

// Called once; the error text, or none.
using CaptureCompletion = std::move_only_function<void(std::optional<std::string>)>;

// The running record streams of one capture. Destroying it disconnects them; no event comes
// after that.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    virtual void start(CaptureCompletion done) = 0;
    virtual void stop(CaptureCompletion done) = 0;
};

struct CaptureTrackPlan {
    std::int32_t track = 0;
    std::string source;  // empty: the server's default source
    std::optional<std::uint32_t> monitored_sink_input;
    // With a sink's monitor as the source: the track holds every program's playback there
    // except this process's, where the server can monitor them one by one.
    std::optional<std::int32_t> left_out_process;
};

// A program playing sound, and the monitor source of the sink it plays into.
struct CaptureApplication {
    std::int32_t process_id = 0;
    std::uint32_t sink_input = 0;
    std::string monitor_source;
};

// The sound server as a capture found it.
struct CaptureContent {
    std::shared_ptr<audio::PulseConnection> connection;
    std::vector<CaptureApplication> applications;
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    // Blocks; the server's text when it cannot be reached.
    virtual std::expected<CaptureContent, std::string> query_content() = 0;
    // False when `microphone` names no source; the server's text when it cannot be asked.
    virtual std::expected<bool, std::string> has_source(const CaptureContent& content,
                                                        const std::string& microphone) = 0;
    virtual std::unique_ptr<CaptureStream> make_stream(const CaptureContent& content,
                                                       std::vector<CaptureTrackPlan> tracks,
                                                       std::shared_ptr<CaptureEvents> events) = 0;
};

// Ends the watch when destroyed.
class SleepWatch {
public:
    virtual ~SleepWatch() = default;
};

class SleepNotices {
public:
    virtual ~SleepNotices() = default;
    // Null when the system cannot tell; `going_to_sleep` runs on a thread of the watch.
    virtual std::unique_ptr<SleepWatch> watch(std::function<void()> going_to_sleep) = 0;
};

struct MeetingCaptureSeams {
    std::shared_ptr<CaptureBackend> backend;
    std::shared_ptr<SleepNotices> sleep;
};

// The sound server and logind.
MeetingCaptureSeams system_meeting_capture_seams();

}  // namespace wim_dax::platform::native_bridge
