#pragma once

// Log mel energies of 16 kHz samples, one row per frame: the filter-bank mode (pre-emphasis,
// power-of-two FFT, log floor) and the spectrogram mode (FFT as long as the window, clamped log).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stt/engines/feature_matrix.h"

namespace wim_dax::stt::engines {

enum class WindowKind { Hamming, Hann };

struct MelConfig {
    std::optional<float> high_freq;    // Hz; absent means half the sample rate
    std::optional<float> preemphasis;  // present selects the filter-bank mode
    std::size_t n_mels = 80;
    std::size_t window_length = 400;  // samples
    std::size_t hop_length = 160;     // samples
    std::uint32_t sample_rate = 16000;
    float low_freq = 0.0f;  // Hz
    WindowKind window = WindowKind::Hann;
    bool snip_edges = false;         // filter-bank mode: frames lie wholly inside the samples
    bool samples_normalized = true;  // filter-bank mode: false multiplies samples by 32768
};

// The settings of the SenseVoice models: filter-bank mode, 80 bands over 20 Hz to 8 kHz, a
// 400-sample Hamming window and a 512-point FFT.
MelConfig sense_voice_mel_config(bool samples_normalized);
// The settings of the GigaAM models: spectrogram mode, 64 bands up to 8 kHz, a 320-sample Hann
// window and a 320-point FFT.
MelConfig gigaam_mel_config();

// Hamming is symmetric (over length - 1), Hann periodic (over length).
std::vector<float> make_window(WindowKind kind, std::size_t length);

// n_mels × (fft_length / 2 + 1) triangles of peak 1 on the mel scale 1127 ln(1 + f / 700).
FeatureMatrix mel_filterbank(std::size_t n_mels, std::size_t fft_length, std::uint32_t sample_rate,
                             float low_freq, float high_freq);

// Frames × n_mels; input too short for one frame gives 0 rows.
FeatureMatrix compute_mel_features(std::span<const float> samples, const MelConfig& config);

}  // namespace wim_dax::stt::engines
