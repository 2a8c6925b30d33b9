#pragma once

// Every 16 kHz frame of the capture path passes here: the capture gain with a soft limiter, then
// the speech gate, which keeps what the voice detector calls speech and, until it does, an
// audible-sound fallback for recordings in which the detector rejects everything.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio_toolkit/acoustic_profile.h"
#include "audio_toolkit/voice_detector.h"

namespace wim_dax::audio_toolkit {

struct AudibleFallback {
    std::vector<float> samples;
    std::uint64_t consecutive = 0;
    std::uint64_t required = 2;
    float rms_threshold = 0.0025f;
    float peak_threshold = 0.02f;
    bool confirmed = false;

    void reset();
    // Adds a frame while no speech is kept yet.
    void collect(std::span<const float> frame);
};

// gain × x, bent smoothly above 0.9 so that it approaches 1.0 and never exceeds it.
float soft_limit(float gain, float x);

// Keeps or drops one frame of a recording.
void gate_frame(std::span<const float> frame, bool recording, SharedVoiceDetector* detector,
                std::vector<float>& speech_samples, AudibleFallback& fallback);

class FrameStage {
public:
    FrameStage(const CaptureTuning& tuning, std::shared_ptr<SharedVoiceDetector> detector);

    // `plain`, when given, is the same moment before enhancement (whose denoising throws the
    // offline recogniser off); without it the frame stands for itself.
    void deliver_frame(std::span<const float> frame, bool recording,
                       std::span<const float> plain = {});
    // A new recording: no samples, runs or fallback yet.
    void begin_recording();

    std::vector<float>& speech_samples() { return speech_samples_; }
    const std::vector<float>& speech_samples() const { return speech_samples_; }
    AudibleFallback& fallback() { return fallback_; }
    SharedVoiceDetector* detector() const { return detector_.get(); }
    // The recording as the offline recogniser hears it: the plain frames from the first
    // speech the gate keeps on, pauses included, as a file would have them.
    const std::vector<float>& heard_samples() const { return heard_samples_; }
    // Where in the heard samples each speech run after the first begins: at the first frame of
    // its pre-roll that the run before did not keep.
    const std::vector<std::size_t>& run_starts() const { return run_starts_; }
    // Where in the heard samples the pause the recording is in began, while the gate keeps
    // nothing after some speech; none during speech and before the first.
    std::optional<std::size_t> pause_start() const { return pause_start_; }

private:
    std::span<const float> with_gain(std::span<const float> frame,
                                     std::vector<float>& scratch) const;
    // Hears the plain frame after the gate kept `kept` samples of its enhanced twin; the start
    // of the run it begins, if it begins one.
    std::optional<std::size_t> hear(std::span<const float> plain, std::size_t kept,
                                    std::size_t frame_size);

    float capture_gain_;
    std::shared_ptr<SharedVoiceDetector> detector_;
    std::vector<float> gain_scratch_;
    std::vector<float> plain_scratch_;
    std::vector<float> speech_samples_;
    AudibleFallback fallback_;
    struct PlainFrame {
        std::uint64_t number = 0;  // counted from the recording's start
        std::size_t heard_at = 0;  // where it is in the heard samples, once heard
        std::vector<float> samples;
    };
    std::deque<PlainFrame> plain_ring_;  // the latest plain frames of the recording
    std::uint64_t plain_frames_seen_ = 0;
    std::uint64_t gate_kept_until_ = 0;  // the number after the last frame the gate kept
    std::vector<float> heard_samples_;
    bool hearing_ = false;
    std::vector<std::size_t> run_starts_;
    bool last_frame_kept_ = false;
    std::optional<std::size_t> pause_start_;
};

}  // namespace wim_dax::audio_toolkit
