#pragma once

// The loop that turns the raw chunks of an open input stream into recordings. It runs on the
// stream's worker thread, serves the recorder's commands within 50 ms, meters and converts every
// chunk whether or not a recording runs, and returns when the stream is to be closed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio_toolkit/capture_path.h"
#include "audio_toolkit/channel.h"
#include "audio_toolkit/chunk_ring.h"
#include "audio_toolkit/unfinished_recording.h"

namespace wim_dax::audio_toolkit {

struct RecorderCommand {
    // The file, when given, receives the recording as it grows. What the open stream heard
    // from `since` on (within a short span) is the recording's beginning; none: it begins now.
    struct Start {
        std::shared_ptr<UnfinishedRecording> file;
        std::optional<std::chrono::steady_clock::time_point> since;
    };
    // Replies with the recording, 16 kHz mono samples, which ends with what was heard at
    // `released`: the reply waits (a moment at most) for a stream that delivers late.
    struct Stop {
        Sender<std::vector<float>> reply;
        std::optional<std::chrono::steady_clock::time_point> released;
    };
    // Replies with a copy of what the running recording holds so far.
    struct Snapshot {
        std::optional<std::size_t> limit;
        Sender<RecordingSnapshot> reply;
    };
    // Replies with the recording's samples from `from` on and its speech runs.
    struct Runs {
        std::size_t from = 0;
        Sender<SpeechRuns> reply;
    };
    struct Shutdown {};

    std::variant<Start, Stop, Snapshot, Runs, Shutdown> action;
};

using StreamErrorCallback = std::function<void(std::string)>;

// What the stream heard before its first recording (see PreRoll), gathered on until that
// recording starts and then its beginning; forgotten once `keep_until` has passed.
struct EarlyAudio {
    ChunkRing chunks{0};
    std::chrono::steady_clock::time_point keep_until;
};

struct CaptureConsumerArgs {
    CapturePathConfig path;
    // Mono chunks at the capture rate, one per device callback.
    Receiver<std::vector<float>> samples;
    // Emptied chunk lists go back to the capture callback for reuse.
    Sender<std::vector<float>> recycle;
    Receiver<RecorderCommand> commands;
    Receiver<std::string> stream_errors;
    // Chunks the capture callback could not deliver; only read here.
    std::shared_ptr<std::atomic<std::uint64_t>> dropped_chunks;
    // Receives the first stream error only.
    StreamErrorCallback stream_error_callback;
    std::optional<EarlyAudio> early;
};

// Returns after a Shutdown command or once every sender of the sample channel is gone.
void run_capture_consumer(CaptureConsumerArgs args);

}  // namespace wim_dax::audio_toolkit
