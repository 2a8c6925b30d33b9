#pragma once

// The voice-activity interface on 480-sample frames of 16 kHz audio, and the mutex-guarded
// form in which the recorder and its consumer loop share one detector.

#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace wim_dax::audio_toolkit {

// 30 ms at 16000 Hz.
inline constexpr std::size_t kVadFrameSamples = 480;

// `Speech` with the samples to keep, or `Noise`. The samples belong to the detector and stay
// valid until its next call.
class VadVerdict {
public:
    static VadVerdict noise() { return VadVerdict(false, {}); }
    static VadVerdict speech(std::span<const float> samples) { return VadVerdict(true, samples); }

    bool is_speech() const { return speech_; }
    std::span<const float> samples() const { return samples_; }

private:
    VadVerdict(bool speech, std::span<const float> samples) : speech_(speech), samples_(samples) {}

    bool speech_;
    std::span<const float> samples_;
};

class VoiceDetector {
public:
    virtual ~VoiceDetector() = default;

    virtual std::expected<VadVerdict, std::string> push_frame(std::span<const float> frame) = 0;
    virtual std::expected<bool, std::string> is_voice(std::span<const float> frame) = 0;
    virtual void reset() = 0;
};

struct SharedVoiceDetector {
    explicit SharedVoiceDetector(std::unique_ptr<VoiceDetector> inner)
        : detector(std::move(inner)) {}

    std::mutex mutex;
    std::unique_ptr<VoiceDetector> detector;
};

}  // namespace wim_dax::audio_toolkit
