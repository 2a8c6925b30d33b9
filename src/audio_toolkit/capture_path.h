#pragma once

// The signal path of one open input stream and the recording it collects: each raw chunk is
// metered, converted to 16 kHz frames of 30 ms (through the live enhancer when there is one) and
// passed through the frame stage. Owned by the capture consumer loop.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "audio_toolkit/acoustic_profile.h"
#include "audio_toolkit/channel.h"
#include "audio_toolkit/frame_stage.h"
#include "audio_toolkit/framing_resampler.h"
#include "audio_toolkit/level_meter.h"
#include "audio_toolkit/live_enhancer.h"
#include "audio_toolkit/recent_frames.h"
#include "audio_toolkit/unfinished_recording.h"
#include "audio_toolkit/voice_detector.h"

namespace wim_dax::audio_toolkit {

struct CapturePathConfig {
    std::uint32_t capture_rate = 16000;
    // Without a live enhancer the frames of the recording; with one, the plain frames the
    // offline recogniser hears.
    FramingResampler resampler;
    std::optional<LiveEnhancer> enhancer;
    CaptureTuning tuning;
    // None: every frame of a recording counts as speech.
    std::shared_ptr<SharedVoiceDetector> voice_detector;
    LevelCallback level_callback;
};

// Samples copied from a running recording and how many it holds in all.
using RecordingSnapshot = std::pair<std::vector<float>, std::size_t>;

// A recording's speech as the offline recogniser hears it (see FrameStage::heard_samples), from
// some offset on, and the speech runs the gate joined in it.
struct SpeechRuns {
    std::vector<float> samples;
    // Samples the recording holds in all.
    std::size_t total = 0;
    // Where each run after the first begins, in rising order.
    std::vector<std::size_t> run_starts;
    // While recording, where the pause it is in began (see FrameStage::pause_start).
    std::optional<std::size_t> pause_start;
    // False: the recording has ended and `total` and `run_starts` are those it was handed out
    // with.
    bool recording = false;
};

class CapturePath {
public:
    explicit CapturePath(CapturePathConfig config);

    using TimePoint = std::chrono::steady_clock::time_point;

    // A live chunk that arrived at `arrived`: metered, converted, and kept while recording;
    // while idle its frames are held for a while as the next recording's possible beginning.
    void push_chunk(std::span<const float> chunk, TimePoint arrived);

    // Starts (or restarts) a recording. The frames heard since `since` and the input still
    // buffered in the converter become its beginning. The file, when given, follows the kept
    // samples as they grow.
    void start(std::shared_ptr<UnfinishedRecording> file = nullptr,
               std::optional<TimePoint> since = std::nullopt);

    // Ends the recording: the chunks still queued and the converter's padded tail are kept as
    // if recording, then the speech samples (or the confirmed fallback) are handed out, and
    // the file is finished with them.
    std::vector<float> stop(Receiver<std::vector<float>>& queued);

    // The last `limit` samples (all without a limit) while recording; nothing while idle.
    RecordingSnapshot snapshot(std::optional<std::size_t> limit) const;

    // The running recording's heard samples from `from` on and its runs; while idle, those of
    // the last recording handed out, until the next starts.
    SpeechRuns speech_runs(std::size_t from) const;

    bool recording() const { return recording_; }

private:
    void convert(std::span<const float> chunk, bool recording, TimePoint arrived);
    // A frame of the recording, or one held while idle.
    void deliver(std::span<const float> frame, bool recording, std::span<const float> plain,
                 TimePoint arrived);
    // An enhanced frame with the plain frame of the same moment.
    void deliver_enhanced(std::span<const float> frame, bool recording, TimePoint arrived);
    std::vector<float> take_recording();

    CapturePathConfig config_;
    LevelMeter meter_;
    FrameStage stage_;
    bool recording_ = false;
    std::shared_ptr<UnfinishedRecording> file_;
    // Plain frames waiting for their enhanced twins, which the enhancer hands out a little later.
    std::deque<std::vector<float>> plain_frames_;
    SpeechRuns last_runs_;
    RecentFrames recent_;
};

}  // namespace wim_dax::audio_toolkit
