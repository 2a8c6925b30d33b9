/*
 * Turns samples into log mel energies, one row per frame. compute_mel_features drives the rest: it
 * derives the frame count, window and triangular filters from the config once, then fills a power
 * spectrum for each frame and weights it with the filters. Whether `preemphasis` is set decides
 * more than that one step: it also selects the FFT length, the sample scaling, the framing rule
 * and the log limits. One PowerSpectrum buffer is reused for all frames, so each frame must be
 * prepared and computed before the next.
 */
#include "stt/engines/mel_features.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "stt/engines/power_spectrum.h"

namespace wim_dax::stt::engines {
namespace {

constexpr float kTwoPi = 6.2831855f;

float hz_to_mel(float hz) {
    return 1127.0f * std::log(1.0f + hz / 700.0f);
}
float mel_to_hz(float mel) {
    return 700.0f * (std::exp(mel / 1127.0f) - 1.0f);
}

std::size_t frame_count(std::size_t samples, const MelConfig& config) {
    // snip_edges matters only with pre-emphasis; without it, frames are whole in any case. For
    // 1000 samples, window 400 and hop 160, whole frames give 600 / 160 + 1 = 4, while the other
    // rule rounds 1000 / 160 up to 7 and the last frames run past the end.
    const bool whole_frames = !config.preemphasis || config.snip_edges;
    if (!whole_frames) {
        return (samples + config.hop_length - 1) / config.hop_length;
    }
    if (samples < config.window_length) {
        return 0;
    }
    return (samples - config.window_length) / config.hop_length + 1;
}

// The first and one-past-last bin where each band's weight is not zero.
std::vector<std::pair<std::size_t, std::size_t>> band_ranges(const FeatureMatrix& filters) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t j = 0; j < filters.rows; ++j) {
        const auto row = filters.row(j);
        const auto first = std::ranges::find_if(row, [](float w) { return w != 0.0f; });
        const auto last = std::find_if(row.rbegin(), row.rend(), [](float w) { return w != 0.0f; });
        const auto begin = static_cast<std::size_t>(first - row.begin());
        const auto end = static_cast<std::size_t>(row.rend() - last);
        // Weights 0, 0, 0.5, 1, 0.5, 0 give the range 2 to 5. In an all-zero row `begin` is the
        // row size and `end` is 0, so the max turns it into an empty range.
        ranges.emplace_back(begin, std::max(begin, end));
    }
    return ranges;
}

// Frame f of the samples (zero past the end), scaled, pre-emphasised and windowed, in `frame`.
void prepare_frame(std::span<const float> samples, std::size_t f, const MelConfig& config,
                   std::span<const float> window, float scale, std::span<float> frame) {
    // Clears what the previous frame left, including any part past window_length, which is the
    // zero padding of a longer FFT.
    std::ranges::fill(frame, 0.0f);
    const std::size_t start = f * config.hop_length;
    const std::size_t length = config.window_length;
    const std::size_t available =
        start < samples.size() ? std::min(length, samples.size() - start) : 0;
    for (std::size_t i = 0; i < available; ++i) {
        frame[i] = samples[start + i] * scale;
    }
    if (config.preemphasis) {
        const float c = *config.preemphasis;
        // Runs backwards so that frame[j - 1] still holds its unfiltered value. With c = 0.97, a
        // constant 100 becomes 3 throughout; the first sample, which has no predecessor, is
        // treated as its own.
        for (std::size_t j = length - 1; j > 0; --j) {
            frame[j] -= c * frame[j - 1];
        }
        frame[0] *= 1.0f - c;
    }
    for (std::size_t i = 0; i < length; ++i) {
        frame[i] *= window[i];
    }
}

// The lower limit keeps silence finite, at about -23.0 in filter-bank mode and -20.7 in the other,
// where log(0) would be minus infinity.
float log_energy(float energy, bool filterbank_mode) {
    if (filterbank_mode) {
        return std::log(std::max(energy, 1e-10f));
    }
    return std::log(std::min(std::max(energy, 1e-9f), 1e9f));
}

}  // namespace

MelConfig sense_voice_mel_config(bool samples_normalized) {
    return {.high_freq = std::nullopt,
            .preemphasis = 0.97f,
            .n_mels = 80,
            .window_length = 400,
            .hop_length = 160,
            .sample_rate = 16000,
            .low_freq = 20.0f,
            .window = WindowKind::Hamming,
            .snip_edges = true,
            .samples_normalized = samples_normalized};
}

// With no pre-emphasis, snip_edges and samples_normalized have no effect on the result.
MelConfig gigaam_mel_config() {
    return {.high_freq = 8000.0f,
            .preemphasis = std::nullopt,
            .n_mels = 64,
            .window_length = 320,
            .hop_length = 160,
            .sample_rate = 16000,
            .low_freq = 0.0f,
            .window = WindowKind::Hann,
            .snip_edges = false,
            .samples_normalized = true};
}

std::vector<float> make_window(WindowKind kind, std::size_t length) {
    std::vector<float> window(length, 1.0f);
    const float span = kind == WindowKind::Hamming ? static_cast<float>(length) - 1.0f
                                                   : static_cast<float>(length);
    // A one-sample Hamming window would divide by zero below, so it stays at 1.
    if (span <= 0.0f) {
        return window;
    }
    for (std::size_t i = 0; i < length; ++i) {
        const float c = std::cos(kTwoPi * static_cast<float>(i) / span);
        // Hann of length 4 gives 0, 0.5, 1, 0.5; Hamming of length 5 gives 0.08, 0.54, 1, 0.54,
        // 0.08.
        window[i] = kind == WindowKind::Hamming ? 0.54f - 0.46f * c : 0.5f * (1.0f - c);
    }
    return window;
}

FeatureMatrix mel_filterbank(std::size_t n_mels, std::size_t fft_length, std::uint32_t sample_rate,
                             float low_freq, float high_freq) {
    const float mel_low = hz_to_mel(low_freq);
    const float mel_high = hz_to_mel(high_freq);
    // Edges are evenly spaced in mel and then turned into fractional FFT bins: 8000 Hz at 16 kHz
    // with 512 points is bin 256. Band j spans points j to j + 2, so neighbouring bands overlap.
    std::vector<float> points(n_mels + 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float mel =
            mel_low + (mel_high - mel_low) * static_cast<float>(i) / static_cast<float>(n_mels + 1);
        points[i] =
            mel_to_hz(mel) * static_cast<float>(fft_length) / static_cast<float>(sample_rate);
    }
    FeatureMatrix filters(n_mels, fft_length / 2 + 1);
    for (std::size_t j = 0; j < n_mels; ++j) {
        const float left = points[j];
        const float centre = points[j + 1];
        const float right = points[j + 2];
        auto row = filters.row(j);
        for (std::size_t k = 0; k < row.size(); ++k) {
            const float bin = static_cast<float>(k);
            // Edges 2, 4 and 8 give bins 3 to 7 the weights 0.5, 1, 0.75, 0.5 and 0.25. The strict
            // comparisons also rule out a zero divisor when two edges coincide. A band too narrow
            // to contain a bin stays all zero.
            if (left < bin && bin < centre) {
                row[k] = (bin - left) / (centre - left);
            } else if (centre <= bin && bin < right) {
                row[k] = (right - bin) / (right - centre);
            }
        }
    }
    return filters;
}

FeatureMatrix compute_mel_features(std::span<const float> samples, const MelConfig& config) {
    // A zero hop would divide by zero in frame_count.
    if (config.window_length == 0 || config.hop_length == 0) {
        return FeatureMatrix(0, config.n_mels);
    }
    const std::size_t frames = frame_count(samples.size(), config);
    FeatureMatrix features(frames, config.n_mels);
    if (frames == 0) {
        return features;
    }
    const bool filterbank_mode = config.preemphasis.has_value();
    // bit_ceil raises a 400-sample window to 512 points; a window of 320 in the other mode is
    // transformed at its own length.
    const std::size_t fft_length =
        filterbank_mode ? std::bit_ceil(config.window_length) : config.window_length;
    const auto window = make_window(config.window, config.window_length);
    const float high = config.high_freq.value_or(static_cast<float>(config.sample_rate) / 2.0f);
    const FeatureMatrix filters =
        mel_filterbank(config.n_mels, fft_length, config.sample_rate, config.low_freq, high);
    const float scale = filterbank_mode && !config.samples_normalized ? 32768.0f : 1.0f;

    // Power spectra of every frame first, then the filter matrix over all of them at once.
    PowerSpectrum spectrum(fft_length);
    // Memory grows with the audio, by one row of bins per frame. The bin count must equal the
    // filter width, fft_length / 2 + 1, as both are indexed by the same k below.
    FeatureMatrix power(frames, spectrum.bins());
    for (std::size_t f = 0; f < frames; ++f) {
        prepare_frame(samples, f, config, window, scale, spectrum.input());
        spectrum.compute(power.row(f));
    }
    const auto ranges = band_ranges(filters);
    for (std::size_t f = 0; f < frames; ++f) {
        const auto p = power.row(f);
        auto out = features.row(f);
        for (std::size_t j = 0; j < config.n_mels; ++j) {
            const auto weights = filters.row(j);
            float energy = 0.0f;
            // Skips the zero weights, which make up most of a narrow band's row, without changing
            // the sum.
            for (std::size_t k = ranges[j].first; k < ranges[j].second; ++k) {
                energy += weights[k] * p[k];
            }
            out[j] = log_energy(energy, filterbank_mode);
        }
    }
    return features;
}

}  // namespace wim_dax::stt::engines
