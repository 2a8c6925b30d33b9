#pragma once

// Every 16 kHz frame of the capture path passes here: the capture gain with a soft limiter, then
// the speech gate, which keeps what the voice detector calls speech and, until it does, an
// audible-sound fallback for recordings in which the detector rejects everything.

#include <cstdint>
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

    void deliver_frame(std::span<const float> frame, bool recording);

    std::vector<float>& speech_samples() { return speech_samples_; }
    const std::vector<float>& speech_samples() const { return speech_samples_; }
    AudibleFallback& fallback() { return fallback_; }
    SharedVoiceDetector* detector() const { return detector_.get(); }

private:
    float capture_gain_;
    std::shared_ptr<SharedVoiceDetector> detector_;
    std::vector<float> gain_scratch_;
    std::vector<float> speech_samples_;
    AudibleFallback fallback_;
};

}  // namespace wim_dax::audio_toolkit
