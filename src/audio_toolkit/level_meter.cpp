/*
 * Microphone chunks gather in a buffer until a window is full; its first 512 samples then lose
 * their mean, are tapered and go through the FFT. The mean power of each band becomes decibels, is
 * mapped to 0..1 and is blended with its neighbours before the callback gets the vector. The bands
 * are worked out once, in the constructor, so a meter serves a single capture rate.
 */
#include "audio_toolkit/level_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::size_t kNyquistBin = LevelMeter::kWindowLen / 2;

// Bin k lies at k * rate / 512 Hz, so 400 Hz at a rate of 16000 gives 12.8 and is floored to bin
// 12.
std::size_t band_edge(float hz, std::uint32_t rate) {
    return static_cast<std::size_t>(
        std::floor(hz * static_cast<float>(LevelMeter::kWindowLen) / static_cast<float>(rate)));
}

float band_level(std::span<const std::complex<float>> spectrum, LevelMeter::Band band) {
    const auto [start, end] = band;
    if (end <= start || end > kNyquistBin) {
        return 0.0f;
    }
    float power = 0.0f;
    for (std::size_t k = start; k < end; ++k) {
        power += std::norm(spectrum[k]);
    }
    power /= static_cast<float>(end - start);
    const float db =
        power > 1e-12f ? 20.0f * std::log10(std::sqrt(power) / LevelMeter::kWindowLen) : -80.0f;
    // -55 dB maps to 0 and -8 dB to 1; the curve below lifts the middle, so -31.5 dB gives v = 0.5
    // and a level of about 0.74.
    const float v = std::clamp((db + 55.0f) / 47.0f, 0.0f, 1.0f);
    return std::clamp(std::pow(1.3f * v, 0.7f), 0.0f, 1.0f);
}

}  // namespace

std::array<LevelMeter::Band, LevelMeter::kBands> level_bands(std::uint32_t capture_rate) {
    std::array<LevelMeter::Band, LevelMeter::kBands> bands{};
    if (capture_rate == 0) {
        return bands;  // every band empty: levels stay at zero
    }
    const float nyquist = static_cast<float>(capture_rate) / 2.0f;
    const float low = std::min(nyquist, 400.0f);
    const float span = std::min(nyquist, 4000.0f) - low;
    for (std::size_t m = 0; m < LevelMeter::kBands; ++m) {
        const float from = static_cast<float>(m) / LevelMeter::kBands;
        const float to = static_cast<float>(m + 1) / LevelMeter::kBands;
        // Squared fractions keep the low bands narrow: at 16000 Hz the first reads bin 12 alone,
        // the last bins 114 to 127.
        std::size_t start = band_edge(low + span * from * from, capture_rate);
        std::size_t end = band_edge(low + span * to * to, capture_rate);
        // At 48000 Hz both edges of the first band floor to bin 4, so it is widened to one bin,
        // which the next band shares.
        if (end <= start) {
            end = start + 1;
        }
        bands[m] = {std::min(start, kNyquistBin), std::min(end, kNyquistBin)};
    }
    return bands;
}

LevelMeter::LevelMeter(std::uint32_t capture_rate)
    : bands_(level_bands(capture_rate)), fft_(kWindowLen) {
    for (std::size_t n = 0; n < kWindowLen; ++n) {
        window_[n] = 0.5f * (1.0f - std::cos(2.0f * std::numbers::pi_v<float> *
                                             static_cast<float>(n) / kWindowLen));
    }
    buffer_.reserve(2 * kWindowLen);
}

void LevelMeter::push_chunk(std::span<const float> chunk, const LevelCallback& callback) {
    buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
    if (buffer_.size() < kWindowLen) {
        return;
    }
    auto vector = levels();
    // Samples beyond the first window are dropped, not carried over.
    buffer_.clear();
    if (callback) {
        callback(std::move(vector));
    }
}

std::vector<float> LevelMeter::levels() {
    float sum = 0.0f;
    for (std::size_t i = 0; i < kWindowLen; ++i) {
        sum += buffer_[i];
    }
    const float mean = sum / kWindowLen;
    const auto signal = fft_.signal();
    for (std::size_t i = 0; i < kWindowLen; ++i) {
        signal[i] = (buffer_[i] - mean) * window_[i];
    }
    fft_.forward();

    std::vector<float> level(kBands);
    for (std::size_t b = 0; b < kBands; ++b) {
        level[b] = band_level(fft_.spectrum(), bands_[b]);
    }
    // Works in place from low to high, so level[b - 1] is already smoothed while level[b + 1] is
    // not; the two outermost bands keep their values.
    for (std::size_t b = 1; b + 1 < kBands; ++b) {
        level[b] = 0.7f * level[b] + 0.15f * level[b - 1] + 0.15f * level[b + 1];
    }
    return level;
}

}  // namespace wim_dax::audio_toolkit
