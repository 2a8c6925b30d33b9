#include "audio_toolkit/frame_stage.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace wim_dax::audio_toolkit {
namespace {

constexpr float kKnee = 0.9f;
constexpr float kWidth = 0.1f;
constexpr float kGainDeadBand = 0.001f;
constexpr std::size_t kTrimLimit = 64'320;
constexpr std::size_t kTrimmedLength = 32'160;
constexpr std::size_t kRecordingCapacity = 160'000;  // 10 s at 16 kHz
constexpr std::size_t kScratchCapacity = 1'024;

bool audible(std::span<const float> frame, const AudibleFallback& fallback) {
    double sum = 0.0;
    double squares = 0.0;
    float peak = 0.0f;
    for (const float x : frame) {
        sum += x;
        squares += static_cast<double>(x) * x;
        peak = std::max(peak, std::abs(x));
    }
    const double n = static_cast<double>(frame.size());
    const double mean = sum / n;
    const auto deviation = static_cast<float>(std::sqrt(std::max(squares / n - mean * mean, 0.0)));
    return deviation >= fallback.rms_threshold && peak >= fallback.peak_threshold;
}

}  // namespace

void AudibleFallback::reset() {
    samples.clear();
    consecutive = 0;
    confirmed = false;
}

void AudibleFallback::collect(std::span<const float> frame) {
    if (std::ranges::any_of(frame, [](float x) { return !std::isfinite(x); })) {
        reset();
        return;
    }
    samples.insert(samples.end(), frame.begin(), frame.end());
    if (confirmed) {
        return;
    }
    if (!audible(frame, *this)) {
        consecutive = 0;
    } else if (++consecutive >= required) {
        confirmed = true;
        return;
    }
    if (samples.size() > kTrimLimit) {
        samples.erase(samples.begin(), samples.end() - kTrimmedLength);
    }
}

float soft_limit(float gain, float x) {
    const float y = gain * x;
    const float magnitude = std::abs(y);
    if (!(magnitude > kKnee)) {
        return y;
    }
    return std::copysign(kKnee + kWidth * (1.0f - std::exp(-(magnitude - kKnee) / kWidth)), y);
}

void gate_frame(std::span<const float> frame, bool recording, SharedVoiceDetector* detector,
                std::vector<float>& speech_samples, AudibleFallback& fallback) {
    if (!recording) {
        return;
    }
    const auto keep = [&](std::span<const float> samples) {
        speech_samples.insert(speech_samples.end(), samples.begin(), samples.end());
        fallback.reset();
    };
    if (detector == nullptr) {
        keep(frame);
        return;
    }
    if (speech_samples.empty()) {
        fallback.collect(frame);
    }
    std::lock_guard lock(detector->mutex);
    const auto verdict = detector->detector->push_frame(frame);
    if (!verdict) {
        keep(frame);  // a detector failure never costs audio
        return;
    }
    if (verdict->is_speech()) {
        keep(verdict->samples());
    }
}

FrameStage::FrameStage(const CaptureTuning& tuning, std::shared_ptr<SharedVoiceDetector> detector)
    : capture_gain_(tuning.capture_gain),
      detector_(std::move(detector)),
      fallback_{.required = tuning.required,
                .rms_threshold = tuning.rms_threshold,
                .peak_threshold = tuning.peak_threshold} {
    gain_scratch_.reserve(kScratchCapacity);
    speech_samples_.reserve(kRecordingCapacity);
    fallback_.samples.reserve(kRecordingCapacity);
}

void FrameStage::deliver_frame(std::span<const float> frame, bool recording) {
    if (capture_gain_ > 1.0f) {
        gain_scratch_.assign(frame.begin(), frame.end());
        if (std::abs(capture_gain_ - 1.0f) >= kGainDeadBand) {
            std::ranges::transform(gain_scratch_, gain_scratch_.begin(),
                                   [&](float x) { return soft_limit(capture_gain_, x); });
        }
        frame = gain_scratch_;
    }
    gate_frame(frame, recording, detector_.get(), speech_samples_, fallback_);
}

}  // namespace wim_dax::audio_toolkit
