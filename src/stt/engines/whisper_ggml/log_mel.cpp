#include "stt/engines/whisper_ggml/log_mel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "stt/engines/whisper_ggml/model_file.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace {

constexpr int kPad = kFrameLength / 2;
constexpr float kLogFloor = -10.0f;  // log10 of the smallest mel energy kept

// Sines and cosines of the frame length's steps round the circle.
struct FrameTables {
    std::array<float, kFrameLength> sin;
    std::array<float, kFrameLength> cos;
};

double step_angle(int i) {
    return 2.0 * M_PI * i / kFrameLength;
}

const FrameTables& frame_tables() {
    static const FrameTables tables = [] {
        FrameTables t;
        for (int i = 0; i < kFrameLength; ++i) {
            t.sin[static_cast<std::size_t>(i)] = std::sin(static_cast<float>(step_angle(i)));
            t.cos[static_cast<std::size_t>(i)] = std::cos(static_cast<float>(step_angle(i)));
        }
        return t;
    }();
    return tables;
}

// The periodic Hann window, from a cosine of its own: the compiler may take the tables' sines
// and cosines together, which rounds some of them differently.
const std::array<float, kFrameLength>& hann() {
    static const std::array<float, kFrameLength> window = [] {
        std::array<float, kFrameLength> w;
        for (int i = 0; i < kFrameLength; ++i) {
            w[static_cast<std::size_t>(i)] =
                static_cast<float>(0.5 * (1.0 - std::cos(static_cast<float>(step_angle(i)))));
        }
        return w;
    }();
    return window;
}

// The plain transform of an odd length n dividing the frame length: out holds n complex values.
void dft(const float* in, int n, float* out) {
    const auto& t = frame_tables();
    const int step = kFrameLength / n;
    for (int k = 0; k < n; ++k) {
        float re = 0.0f;
        float im = 0.0f;
        for (int j = 0; j < n; ++j) {
            const auto at = static_cast<std::size_t>(k * j * step % kFrameLength);
            re += in[j] * t.cos[at];
            im -= in[j] * t.sin[at];
        }
        out[2 * k] = re;
        out[2 * k + 1] = im;
    }
}

// The transform of n real values, split by parity down to an odd length, in f32 and in this order
// of operations: the spectrogram then has the same bits as the one whisper.cpp computes, since
// the mel's small bins keep the rounding of the transform. `in` has room for 2n values, `out` for
// 4n complex ones.
void fft(float* in, int n, float* out) {
    if (n % 2 == 1) {
        dft(in, n, out);
        return;
    }
    const int half = n / 2;
    float* part = in + n;
    float* even = out + 2 * n;
    float* odd = even + n;
    for (int i = 0; i < half; ++i) {
        part[i] = in[2 * i];
    }
    fft(part, half, even);
    for (int i = 0; i < half; ++i) {
        part[i] = in[2 * i + 1];
    }
    fft(part, half, odd);
    const auto& t = frame_tables();
    const int step = kFrameLength / n;
    for (int k = 0; k < half; ++k) {
        const auto at = static_cast<std::size_t>(k * step);
        const float re = t.cos[at];
        const float im = -t.sin[at];
        const float re_odd = odd[2 * k];
        const float im_odd = odd[2 * k + 1];
        out[2 * k] = even[2 * k] + re * re_odd - im * im_odd;
        out[2 * k + 1] = even[2 * k + 1] + re * im_odd + im * re_odd;
        out[2 * (k + half)] = even[2 * k] - re * re_odd + im * im_odd;
        out[2 * (k + half) + 1] = even[2 * k + 1] - re * im_odd - im * re_odd;
    }
}

// The audio with 200 reflected samples in front and silence behind.
float padded_sample(std::span<const float> samples, int64_t i) {
    if (i < kPad) {
        const int64_t source = kPad - i;
        return source < static_cast<int64_t>(samples.size())
                   ? samples[static_cast<std::size_t>(source)]
                   : 0.0f;
    }
    const int64_t source = i - kPad;
    return source < static_cast<int64_t>(samples.size()) ? samples[static_cast<std::size_t>(source)]
                                                         : 0.0f;
}

// A filter's energy: products of four bins summed in f32, the sums in f64.
double mel_energy(const float* power, const float* filter) {
    double sum = 0.0;
    int k = 0;
    for (; k + 3 < kFftBins; k += 4) {
        sum += power[k] * filter[k] + power[k + 1] * filter[k + 1] + power[k + 2] * filter[k + 2] +
               power[k + 3] * filter[k + 3];
    }
    for (; k < kFftBins; ++k) {
        sum += power[k] * filter[k];
    }
    return sum;
}

void compute_frames(std::span<const float> samples, std::span<const float> filters, LogMel& mel,
                    int64_t begin, int64_t end) {
    const auto& window = hann();
    std::vector<float> frame(2 * kFrameLength);
    std::vector<float> spectrum(8 * kFrameLength);
    for (int64_t f = begin; f < end; ++f) {
        const int64_t start = f * kHopLength;
        for (int i = 0; i < kFrameLength; ++i) {
            frame[static_cast<std::size_t>(i)] =
                padded_sample(samples, start + i) * window[static_cast<std::size_t>(i)];
        }
        fft(frame.data(), kFrameLength, spectrum.data());
        float* power = spectrum.data();
        for (int k = 0; k < kFftBins; ++k) {
            power[k] = power[2 * k] * power[2 * k] + power[2 * k + 1] * power[2 * k + 1];
        }
        for (int m = 0; m < mel.n_mel; ++m) {
            const double sum =
                mel_energy(power, filters.data() + static_cast<std::size_t>(m) * kFftBins);
            mel.data[static_cast<std::size_t>(m) * static_cast<std::size_t>(mel.n_len) +
                     static_cast<std::size_t>(f)] =
                static_cast<float>(std::log10(std::max(sum, 1e-10)));
        }
    }
}

}  // namespace

std::expected<LogMel, std::string> log_mel_spectrogram(std::span<const float> samples,
                                                       std::span<const float> filters, int n_mel,
                                                       ThreadPool& pool) {
    const auto n = static_cast<int64_t>(samples.size());
    if (n > std::numeric_limits<int32_t>::max() - kChunkSeconds * kSampleRate) {
        return std::unexpected(std::string("The audio is too long to transcribe in one piece."));
    }
    if (!std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); })) {
        return std::unexpected(
            std::string("The audio holds a sample that is not a finite number."));
    }
    LogMel mel;
    mel.n_mel = n_mel;
    mel.n_len = static_cast<int>((n + kChunkSeconds * kSampleRate) / kHopLength);
    mel.n_len_org = static_cast<int>(1 + (n + kPad - kFrameLength) / kHopLength);
    mel.data.assign(static_cast<std::size_t>(n_mel) * static_cast<std::size_t>(mel.n_len),
                    kLogFloor);
    // Frames that start past the audio hold only silence and keep the floor value.
    const int64_t audible = std::min<int64_t>(mel.n_len, (n + kPad + kHopLength - 1) / kHopLength);
    pool.for_range(audible, 64, [&](int64_t begin, int64_t end) {
        compute_frames(samples, filters, mel, begin, end);
    });
    const float max = *std::max_element(mel.data.begin(), mel.data.end());
    pool.for_range(static_cast<int64_t>(mel.data.size()), 4096, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            float& v = mel.data[static_cast<std::size_t>(i)];
            v = (std::max(v, max - 8.0f) + 4.0f) / 4.0f;
        }
    });
    return mel;
}

}  // namespace wim_dax::stt::engines::whisper_ggml
