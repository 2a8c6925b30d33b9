#pragma once

// One meeting recording on its storage thread: the native capture's buffers become the two
// partial tracks, "session.json" follows them once a second, and the end gives the final
// tracks and the mix. Whatever stops the recording, the audio already written stays on disk.

#include <array>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio_toolkit/recording/monotonic_clock.h"
#include "meeting_capture/meeting_capture_bridge.h"
#include "meeting_capture/meeting_manager.h"
#include "meeting_capture/meeting_records.h"
#include "meeting_capture/meeting_sample_queue.h"
#include "meeting_capture/track_writer.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::meeting_capture {

struct MeetingRecordingServices {
    std::shared_ptr<MeetingCaptureBridge> bridge;
    std::shared_ptr<platform::EventSink> events;
    std::shared_ptr<audio_toolkit::recording::MonotonicClock> clock;
    std::function<void()> refresh_tray;  // may be empty
};

inline constexpr std::string_view kNoCaptureText =
    "Meeting capture needs a running PulseAudio or PipeWire sound server.";

using TrackWriters = std::array<TrackWriter, 2>;  // by track number

// `elapsed` is the recording clock's time since the native start (zero when it reads earlier).
std::expected<void, std::string> handle_sample_buffer(TrackWriters& writers,
                                                      const MeetingAudioChunk& chunk,
                                                      std::chrono::nanoseconds elapsed);

// Nothing for a clean recording, else why it ended (or what is wrong with what it saved).
std::optional<std::string> run_meeting_capture(const MeetingRecordingServices& services,
                                               const std::filesystem::path& meeting_dir,
                                               std::uint64_t context, MeetingSession& session,
                                               ActiveMeeting& meeting,
                                               threads::Receiver<MeetingAudioChunk>& samples);

// The body of the "meeting-storage" thread: records, writes the final state and marks the
// meeting finished.
void run_meeting_worker(const MeetingRecordingServices& services,
                        const std::filesystem::path& meeting_dir, MeetingSession session,
                        const std::shared_ptr<ActiveMeeting>& meeting);

}  // namespace wim_dax::meeting_capture
