#pragma once

// The signal path of one open input stream and the recording it collects: each raw chunk is
// metered, converted to 16 kHz frames of 30 ms (through the live enhancer when there is one) and
// passed through the frame stage. Owned by the capture consumer loop.

#include <cstdint>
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
#include "audio_toolkit/unfinished_recording.h"
#include "audio_toolkit/voice_detector.h"

namespace wim_dax::audio_toolkit {

struct CapturePathConfig {
    std::uint32_t capture_rate = 16000;
    // Used only when there is no live enhancer.
    FramingResampler resampler;
    std::optional<LiveEnhancer> enhancer;
    CaptureTuning tuning;
    // None: every frame of a recording counts as speech.
    std::shared_ptr<SharedVoiceDetector> voice_detector;
    LevelCallback level_callback;
};

// Samples copied from a running recording and how many it holds in all.
using RecordingSnapshot = std::pair<std::vector<float>, std::size_t>;

class CapturePath {
public:
    explicit CapturePath(CapturePathConfig config);

    // A live chunk: metered, converted, and kept only while recording.
    void push_chunk(std::span<const float> chunk);

    // Starts (or restarts) a recording. Input still buffered in the converter becomes its
    // beginning. The file, when given, follows the kept samples as they grow.
    void start(std::shared_ptr<UnfinishedRecording> file = nullptr);

    // Ends the recording: the chunks still queued and the converter's padded tail are kept as
    // if recording, then the speech samples (or the confirmed fallback) are handed out, and
    // the file is finished with them.
    std::vector<float> stop(Receiver<std::vector<float>>& queued);

    // The last `limit` samples (all without a limit) while recording; nothing while idle.
    RecordingSnapshot snapshot(std::optional<std::size_t> limit) const;

    bool recording() const { return recording_; }

private:
    void convert(std::span<const float> chunk, bool recording);
    std::vector<float> take_recording();

    CapturePathConfig config_;
    LevelMeter meter_;
    FrameStage stage_;
    bool recording_ = false;
    std::shared_ptr<UnfinishedRecording> file_;
};

}  // namespace wim_dax::audio_toolkit
