#include "stt/engines/cpu_math/mel_filters.h"

#include <algorithm>
#include <cmath>

namespace wim_dax::stt::engines::cpu_math {
namespace {

constexpr double kSampleRate = 16000.0;
constexpr double kLinearStep = 200.0 / 3.0;  // Hz per mel below 1 kHz
constexpr double kLogStart = 1000.0;
constexpr double kLogStartMel = kLogStart / kLinearStep;

double log_step() {
    return std::log(6.4) / 27.0;
}

double hz_to_mel(double hz) {
    if (hz >= kLogStart) {
        return kLogStartMel + std::log(hz / kLogStart) / log_step();
    }
    return hz / kLinearStep;
}

double mel_to_hz(double mel) {
    if (mel >= kLogStartMel) {
        return kLogStart * std::exp(log_step() * (mel - kLogStartMel));
    }
    return kLinearStep * mel;
}

// The band edges: n_mels + 2 points evenly spaced in mel from 0 Hz to the Nyquist frequency,
// the last one exactly at it, as numpy's linspace places them.
std::vector<double> band_edges(int n_mels) {
    const double top = hz_to_mel(kSampleRate / 2);
    const int count = n_mels + 2;
    const double step = top / (count - 1);
    std::vector<double> edges(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        edges[static_cast<std::size_t>(i)] = mel_to_hz(i == count - 1 ? top : i * step);
    }
    return edges;
}

}  // namespace

// librosa stores each triangle in float32 before it multiplies by the area normalisation in
// double, and the table holds that product rounded to float32: the same two roundings here.
std::vector<float> slaney_mel_filters(int n_mels, int fft_bins) {
    const auto edges = band_edges(n_mels);
    const double bin_hz = kSampleRate / 2 / (fft_bins - 1);
    std::vector<float> filters(static_cast<std::size_t>(n_mels) * fft_bins);
    for (int m = 0; m < n_mels; ++m) {
        const double low = edges[m];
        const double centre = edges[m + 1];
        const double high = edges[m + 2];
        const double norm = 2.0 / (high - low);
        for (int k = 0; k < fft_bins; ++k) {
            const double hz = k * bin_hz;
            const double rising = -(low - hz) / (centre - low);
            const double falling = (high - hz) / (high - centre);
            const auto triangle = static_cast<float>(std::max(0.0, std::min(rising, falling)));
            filters[static_cast<std::size_t>(m) * fft_bins + k] =
                static_cast<float>(static_cast<double>(triangle) * norm);
        }
    }
    return filters;
}

}  // namespace wim_dax::stt::engines::cpu_math
