#pragma once

// The noise suppressor of the live enhancement chain: one state per stream, run on frames of 480
// samples at 48000 Hz in the 16-bit range (speexdsp's preprocessor, in place of RNNoise, which
// this system does not ship).

#include <array>
#include <memory>

struct SpeexPreprocessState_;

namespace wim_dax::audio_toolkit {

class FrameDenoiser {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr std::size_t kFrameSamples = 480;
    using Frame = std::array<float, kFrameSamples>;

    FrameDenoiser();

    // `input` and `output` hold values in about -32767 to 32767.
    void process(const Frame& input, Frame& output);

private:
    struct Release {
        void operator()(SpeexPreprocessState_* state) const;
    };

    std::unique_ptr<SpeexPreprocessState_, Release> state_;
    std::array<short, kFrameSamples> pcm_{};
};

}  // namespace wim_dax::audio_toolkit
