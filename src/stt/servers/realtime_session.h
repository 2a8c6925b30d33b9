#pragma once

// The realtime recognition session of one dictation: recorded audio streamed to the mlx-audio
// server's WebSocket as it arrives, its live text shown on the overlay, and the final
// transcript after a lossless last append and a commit.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio_toolkit/capture_path.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "stt/live_session.h"
#include "stt/transcription_manager.h"

namespace wim_dax::stt::servers {

struct RealtimeTimings {
    std::chrono::milliseconds preload_wait = std::chrono::seconds(120);
    // For the server's first message, and while finalizing.
    std::chrono::milliseconds ready_timeout = std::chrono::seconds(90);
    std::chrono::milliseconds stream_timeout = std::chrono::milliseconds(10);
    std::chrono::milliseconds command_wait = std::chrono::milliseconds(250);
};

inline constexpr std::size_t kRealtimeSnapshotSamples = 64'000;

// The newest samples (at most the given number) and the total recorded so far; none when
// nothing records.
using RecordingTap =
    std::function<std::optional<audio_toolkit::RecordingSnapshot>(std::size_t newest)>;

RecordingTap recording_tap(
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> recorder);

struct RealtimeWorker {
    TranscriptionManager manager;
    std::string endpoint;  // the mlx-audio server, "http://127.0.0.1:8018"
    std::string binding_id;
    std::string model_id;
    std::string model_source;  // the local model folder or the repository id
    std::uint64_t session_number = 0;
    StopFlag stop;
    RecordingTap recording;
    audio_toolkit::Receiver<RealtimeCommand> commands;
    RealtimeTimings timings;
};

// "ws://" in place of "http://", trailing "/" removed, then the path and the percent-encoded
// model source.
std::string realtime_url(std::string_view endpoint, std::string_view model_source);

// The thread body; every failure before the final command is logged and ends the thread.
void run_realtime_session(RealtimeWorker worker);

}  // namespace wim_dax::stt::servers
