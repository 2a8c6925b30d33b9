#pragma once

// The Silero voice-activity model (version 4) run through ONNX Runtime, one 480-sample frame at a
// time, with its recurrent state carried from frame to frame.

#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "audio_toolkit/voice_detector.h"

namespace wim_dax::audio_toolkit {

class SileroVad : public VoiceDetector {
public:
    // Fails with "Failed to create VAD: {}" around the runtime's text.
    static std::expected<std::unique_ptr<SileroVad>, std::string> create(
        const std::filesystem::path& model_path, float threshold);
    ~SileroVad() override;

    std::expected<VadVerdict, std::string> push_frame(std::span<const float> frame) override;
    std::expected<bool, std::string> is_voice(std::span<const float> frame) override;
    void reset() override;

    // Speech probability of the frame; advances the recurrent state.
    std::expected<float, std::string> probability(std::span<const float> frame);

private:
    struct Model;

    SileroVad(std::unique_ptr<Model> model, float threshold);

    std::unique_ptr<Model> model_;
    float threshold_;
};

}  // namespace wim_dax::audio_toolkit
