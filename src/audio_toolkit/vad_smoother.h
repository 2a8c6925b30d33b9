#pragma once

// Turns per-frame voice decisions into speech runs: a run starts after `onset_frames` voiced
// frames in a row and hands out the frames heard just before it, and it lasts through
// `hangover_frames` unvoiced frames after the voice stops.

#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio_toolkit/acoustic_profile.h"
#include "audio_toolkit/voice_detector.h"

namespace wim_dax::audio_toolkit {

class VadSmoother : public VoiceDetector {
public:
    VadSmoother(std::unique_ptr<VoiceDetector> inner, const VadTuning& tuning);

    std::expected<VadVerdict, std::string> push_frame(std::span<const float> frame) override;
    std::expected<bool, std::string> is_voice(std::span<const float> frame) override;
    void reset() override;

private:
    VadVerdict enter_speech();

    std::unique_ptr<VoiceDetector> inner_;
    unsigned prefill_frames_;
    unsigned hangover_frames_;
    unsigned onset_frames_;
    std::deque<std::vector<float>> ring_;
    std::vector<float> start_buffer_;
    unsigned hangover_left_ = 0;
    unsigned onset_count_ = 0;
    bool in_speech_ = false;
};

// The voice-activity gate of a recorder: the smoother over the Silero model at `model_path`,
// tuned for the profile. Fails with "Failed to create SileroVad: {}" around the model's error.
std::expected<std::unique_ptr<VadSmoother>, std::string> build_voice_activity_gate(
    const std::filesystem::path& model_path, AcousticProfile profile);

}  // namespace wim_dax::audio_toolkit
