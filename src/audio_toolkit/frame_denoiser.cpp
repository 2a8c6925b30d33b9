#include "audio_toolkit/frame_denoiser.h"

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace wim_dax::audio_toolkit {
namespace {

void set_flag(SpeexPreprocessState* state, int request, int value) {
    speex_preprocess_ctl(state, request, &value);
}

}  // namespace

void FrameDenoiser::Release::operator()(SpeexPreprocessState_* state) const {
    speex_preprocess_state_destroy(state);
}

FrameDenoiser::FrameDenoiser()
    : state_(speex_preprocess_state_init(static_cast<int>(kFrameSamples), kSampleRate)) {
    if (!state_) {
        throw std::bad_alloc();
    }
    // Noise suppression only: level and reverberation are left alone. Voice detection starts
    // off, and asking for it off would print the library's warning on every open.
    set_flag(state_.get(), SPEEX_PREPROCESS_SET_DENOISE, 1);
    set_flag(state_.get(), SPEEX_PREPROCESS_SET_AGC, 0);
    set_flag(state_.get(), SPEEX_PREPROCESS_SET_DEREVERB, 0);
}

void FrameDenoiser::process(const Frame& input, Frame& output) {
    std::ranges::transform(input, pcm_.begin(), [](float x) {
        return static_cast<short>(std::lrint(std::clamp(x, -32768.0f, 32767.0f)));
    });
    speex_preprocess_run(state_.get(), pcm_.data());
    std::ranges::transform(pcm_, output.begin(), [](short y) { return static_cast<float>(y); });
}

}  // namespace wim_dax::audio_toolkit
