/*
 * Lowers steady background noise in a complete signal by scaling its spectrum. A first pass over
 * the windowed frames finds the quietest magnitude of each bin, which is smoothed across
 * neighbouring bins; a second pass scales every bin by a gain derived from that floor and adds the
 * frames back together. Both passes use the same window, hop and RealFft object, and each
 * load_frame replaces what the previous one left there.
 */
#include "audio_toolkit/spectral_subtraction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "audio_toolkit/real_fft.h"

namespace wim_dax::audio_toolkit {
namespace {

// A quarter of a frame, so away from the edges each sample lies in four frames.
constexpr std::size_t kHop = 256;
constexpr std::size_t kBins = kSpectralFrame / 2 + 1;
constexpr float kMagnitudeFloor = 1e-9f;
constexpr float kWeightFloor = 1e-6f;

using Window = std::array<float, kSpectralFrame>;
using Spectrum = std::array<float, kBins>;

// Divides by the frame size, not by one less, so that the squared windows at this hop add up to a
// constant 1.5 away from the edges.
Window periodic_hann() {
    Window w{};
    for (std::size_t n = 0; n < kSpectralFrame; ++n) {
        w[n] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(n) /
                                      kSpectralFrame);
    }
    return w;
}

// The signal followed by one frame of zeros, so every sample is covered by a full set of frames.
std::vector<float> padded(std::span<const float> signal) {
    std::vector<float> out(signal.begin(), signal.end());
    out.resize(signal.size() + kSpectralFrame, 0.0f);
    return out;
}

void load_frame(RealFft& fft, const std::vector<float>& padded, std::size_t start,
                const Window& w) {
    const auto frame = fft.signal();
    for (std::size_t t = 0; t < kSpectralFrame; ++t) {
        frame[t] = padded[start + t] * w[t];
    }
    fft.forward();
}

// Per-bin minimum magnitude over the frames that lie wholly inside the signal. Frames reaching
// into the zero padding would pull every bin to zero and leave nothing to subtract.
Spectrum noise_floor(RealFft& fft, const std::vector<float>& padded, std::size_t length,
                     const Window& w) {
    Spectrum floor;
    floor.fill(std::numeric_limits<float>::infinity());
    for (std::size_t p = 0; p + kSpectralFrame <= length; p += kHop) {
        load_frame(fft, padded, p, w);
        const auto bins = fft.spectrum();
        for (std::size_t k = 0; k < kBins; ++k) {
            floor[k] = std::min(floor[k], std::abs(bins[k]));
        }
    }
    // A bin that never saw a finite magnitude is still infinite here; 0 means nothing is
    // subtracted from it.
    std::ranges::replace_if(
        floor, [](float v) { return !std::isfinite(v); }, 0.0f);
    return floor;
}

// Averages each bin with its neighbours; an edge bin stands in for its missing one. With n[0] = 3
// and n[1] = 6, m[0] = (3 + 3 + 6) / 3 = 4.
Spectrum smoothed(const Spectrum& n) {
    Spectrum m{};
    for (std::size_t k = 0; k < kBins; ++k) {
        const float left = n[k == 0 ? 0 : k - 1];
        const float right = n[k + 1 == kBins ? k : k + 1];
        m[k] = (left + n[k] + right) / 3.0f;
    }
    return m;
}

}  // namespace

SpectralStrength spectral_strength(float strength) {
    const float s = std::clamp(strength, 0.0f, 1.0f);
    return {.over_subtraction = 1.0f + 2.0f * s, .gain_floor = 0.02f + 0.18f * (1.0f - s)};
}

std::vector<float> spectral_subtract(std::span<const float> signal, float strength) {
    const std::size_t length = signal.size();
    if (length < kSpectralFrame) {
        return {signal.begin(), signal.end()};
    }
    const auto [alpha, gain_floor] = spectral_strength(strength);
    const Window w = periodic_hann();
    const std::vector<float> input = padded(signal);
    RealFft fft(kSpectralFrame);
    const Spectrum noise = smoothed(noise_floor(fft, input, length, w));

    std::vector<float> out(input.size(), 0.0f);
    std::vector<float> weight(input.size(), 0.0f);
    // The last start is at most `length`, so its frame ends within the padding. For 1500 samples
    // the starts run to 1280 and the last frame ends at 2304 of 2524.
    for (std::size_t p = 0; p <= length; p += kHop) {
        load_frame(fft, input, p, w);
        const auto bins = fft.spectrum();
        for (std::size_t k = 0; k < kBins; ++k) {
            // At strength 0.5 and noise 0.1, a magnitude of 0.5 gets (0.5 - 0.2) / 0.5 = 0.6,
            // while 0.15 would go negative and gets the floor of 0.11. The magnitude floor avoids
            // a division by zero.
            const float m = std::abs(bins[k]);
            const float gain =
                m > kMagnitudeFloor ? std::max((m - alpha * noise[k]) / m, gain_floor) : gain_floor;
            bins[k] *= gain;
        }
        fft.inverse();
        const auto y = fft.signal();
        for (std::size_t t = 0; t < kSpectralFrame; ++t) {
            // The division takes out the transform's factor of one frame length. The window is
            // applied a second time here, which is why the weight sums its square.
            out[p + t] += w[t] * (y[t] / kSpectralFrame);
            weight[p + t] += w[t] * w[t];
        }
    }

    std::vector<float> result(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Dividing by the weight evens out the edges, where fewer frames overlap. At the very
        // start the window is close to zero, and dividing by so small a weight would blow up
        // rounding errors.
        const float v = weight[i] > kWeightFloor ? out[i] / weight[i] : out[i];
        result[i] = std::clamp(v, -1.0f, 1.0f);
    }
    return result;
}

}  // namespace wim_dax::audio_toolkit
