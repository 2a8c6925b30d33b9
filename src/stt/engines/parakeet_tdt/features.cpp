/*
 * Computes normalised log band energies from samples. The signal is pre-emphasised once, then each
 * row windows 512 values around its hop, takes their power spectrum, weighs it with the band
 * filters and takes the log. Normalising comes last because it needs every row of a band. The
 * filters and the window are built on the first call and reused by later ones.
 */
#include "stt/engines/parakeet_tdt/features.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "stt/engines/cpu_math/mel_filters.h"
#include "stt/engines/power_spectrum.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

constexpr int kFft = 512;
constexpr int kWindow = 400;
constexpr int kBins = kFft / 2 + 1;
constexpr float kPreemphasis = 0.97f;
constexpr float kLogGuard = 5.9604644775390625e-8f;  // 2^-24
// Added to the spread, so a band that never changes is not divided by zero.
constexpr float kStdFloor = 1e-5f;

// The window as torch.stft applies it: centred in the FFT's length.
std::vector<float> padded_window() {
    std::vector<float> window(kFft, 0.0f);
    // The offset is 56, so entries 56 to 455 carry the window and the rest stay zero.
    const int offset = (kFft - kWindow) / 2;
    for (int i = 0; i < kWindow; ++i) {
        window[offset + i] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (kWindow - 1)));
    }
    return window;
}

std::vector<float> preemphasised(std::span<const float> samples) {
    std::vector<float> out(samples.begin(), samples.end());
    // The first sample has no predecessor and stays as it is; an empty input skips the loop.
    for (std::size_t i = samples.size(); i-- > 1;) {
        out[i] = samples[i] - kPreemphasis * samples[i - 1];
    }
    return out;
}

// Each band to zero mean and unit spread over the first `valid` rows; the rest zero.
void normalise(FeatureMatrix& features, std::size_t valid) {
    for (std::size_t b = 0; b < features.cols; ++b) {
        double sum = 0.0;
        for (std::size_t t = 0; t < valid; ++t) {
            sum += features.at(t, b);
        }
        const double mean = sum / static_cast<double>(valid);
        double squares = 0.0;
        for (std::size_t t = 0; t < valid; ++t) {
            const double d = features.at(t, b) - mean;
            squares += d * d;
        }
        // Dividing by valid - 1 needs at least two valid rows, which log_mel checks before it
        // calls this.
        const auto spread =
            static_cast<float>(std::sqrt(squares / static_cast<double>(valid - 1))) + kStdFloor;
        for (std::size_t t = 0; t < features.rows; ++t) {
            float& value = features.values[t * features.cols + b];
            value = t < valid ? (value - static_cast<float>(mean)) / spread : 0.0f;
        }
    }
}

}  // namespace

std::expected<FeatureMatrix, std::string> log_mel(std::span<const float> samples) {
    const std::size_t valid = valid_frames(samples.size());
    if (valid < 2) {
        return std::unexpected(
            "The recording is too short for Parakeet: it needs at least 20 ms of audio.");
    }
    static const std::vector<float> filters = cpu_math::slaney_mel_filters(kMelBins, kBins);
    static const std::vector<float> window = padded_window();
    const auto signal = preemphasised(samples);
    const auto n = static_cast<int64_t>(signal.size());

    // The extra row is computed like the others, then zeroed by normalise.
    FeatureMatrix features(valid + 1, kMelBins);
    PowerSpectrum spectrum(kFft);
    std::vector<float> power(kBins);
    for (std::size_t t = 0; t < features.rows; ++t) {
        auto input = spectrum.input();
        // Row 0 starts at -256, so its first half reads as zeros and its centre falls on sample 0.
        // Row 2 starts at 64.
        const int64_t start = static_cast<int64_t>(t) * kHop - kFft / 2;
        for (int j = 0; j < kFft; ++j) {
            const int64_t i = start + j;
            input[j] = i >= 0 && i < n ? signal[static_cast<std::size_t>(i)] * window[j] : 0.0f;
        }
        spectrum.compute(power);
        auto row = features.row(t);
        for (int b = 0; b < kMelBins; ++b) {
            const float* filter = filters.data() + static_cast<std::size_t>(b) * kBins;
            float energy = 0.0f;
            for (int k = 0; k < kBins; ++k) {
                energy += filter[k] * power[k];
            }
            // Zero energy gives about -16.6 here instead of minus infinity, which would spoil the
            // band's mean.
            row[b] = std::log(energy + kLogGuard);
        }
    }
    normalise(features, valid);
    return features;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
