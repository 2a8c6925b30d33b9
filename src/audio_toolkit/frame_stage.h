#pragma once

// Every 16 kHz frame of the capture path passes here: the capture gain with a soft limiter, then
// the speech gate, which keeps what the voice detector calls speech and, until it does, an
// audible-sound fallback for recordings in which the detector rejects everything.

#include <cstdint>
#include <deque>
#include <memory>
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

    // `plain`, when given, is the same moment before enhancement: the speech the offline
    // recogniser hears is then made of plain frames, kept wherever the gate keeps the enhanced
    // ones (its denoising throws the recogniser off).
    void deliver_frame(std::span<const float> frame, bool recording,
                       std::span<const float> plain = {});
    // A new recording: no samples, runs or fallback yet.
    void begin_recording();

    std::vector<float>& speech_samples() { return speech_samples_; }
    const std::vector<float>& speech_samples() const { return speech_samples_; }
    AudibleFallback& fallback() { return fallback_; }
    SharedVoiceDetector* detector() const { return detector_.get(); }
    // The speech as the offline recogniser hears it: of plain frames when they came, else the
    // speech samples themselves.
    const std::vector<float>& heard_samples() const {
        return hears_plain_ ? plain_samples_ : speech_samples_;
    }
    // Where in the heard samples each run after the first begins: the gate dropped a pause
    // before it.
    const std::vector<std::size_t>& run_starts() const { return run_starts_; }

private:
    std::span<const float> with_gain(std::span<const float> frame,
                                     std::vector<float>& scratch) const;
    // Keeps the plain frames of the `kept` enhanced samples the gate just kept.
    void keep_plain(std::span<const float> plain, std::size_t kept, std::size_t frame_size);

    float capture_gain_;
    std::shared_ptr<SharedVoiceDetector> detector_;
    std::vector<float> gain_scratch_;
    std::vector<float> plain_scratch_;
    std::vector<float> speech_samples_;
    AudibleFallback fallback_;
    std::deque<std::vector<float>> plain_ring_;  // the latest plain frames of the recording
    std::vector<float> plain_samples_;
    bool hears_plain_ = false;
    std::vector<std::size_t> run_starts_;
    bool last_frame_kept_ = false;
};

}  // namespace wim_dax::audio_toolkit
