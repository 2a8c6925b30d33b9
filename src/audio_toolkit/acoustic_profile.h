#pragma once

// The acoustic profile (settings key `acoustic_profile`) and the capture and voice-activity
// tuning it selects.

#include <cstdint>

namespace wim_dax::audio_toolkit {

enum class AcousticProfile { Normal, Quiet };

// Frame stage and audible-fallback values of a profile.
struct CaptureTuning {
    float capture_gain = 1.0f;
    float rms_threshold = 0.0025f;
    float peak_threshold = 0.02f;
    std::uint64_t required = 2;
};

// Voice-activity model threshold and the smoother's frame counts of a profile.
struct VadTuning {
    float threshold = 0.3f;
    unsigned prefill_frames = 15;
    unsigned hangover_frames = 15;
    unsigned onset_frames = 2;
};

constexpr CaptureTuning capture_tuning(AcousticProfile profile) {
    if (profile == AcousticProfile::Quiet) {
        return {.capture_gain = 2.0f,
                .rms_threshold = 0.0015f,
                .peak_threshold = 0.012f,
                .required = 2};
    }
    return {};
}

constexpr VadTuning vad_tuning(AcousticProfile profile) {
    if (profile == AcousticProfile::Quiet) {
        return {.threshold = 0.2f, .prefill_frames = 20, .hangover_frames = 25, .onset_frames = 1};
    }
    return {};
}

}  // namespace wim_dax::audio_toolkit
