#include "stt/engines/whisper_ggml/log_mel.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <mutex>

#include "stt/engines/whisper_ggml/model_file.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace {

constexpr int kPad = kFrameLength / 2;
constexpr float kLogFloor = -10.0f;  // log10 of the smallest mel energy kept

// One real-to-complex transform of a frame, shared by every thread (executing a plan on other
// arrays is safe from several threads; making one is not).
std::mutex& planner_mutex() {
    static std::mutex mutex;
    return mutex;
}

class FramePlan {
public:
    FramePlan() {
        std::lock_guard lock(planner_mutex());
        std::vector<float> in(kFrameLength);
        std::vector<std::complex<float>> out(kFftBins);
        plan_ = fftwf_plan_dft_r2c_1d(kFrameLength, in.data(),
                                      reinterpret_cast<fftwf_complex*>(out.data()),
                                      FFTW_ESTIMATE | FFTW_UNALIGNED);
    }
    ~FramePlan() {
        std::lock_guard lock(planner_mutex());
        if (plan_ != nullptr) {
            fftwf_destroy_plan(plan_);
        }
    }
    FramePlan(const FramePlan&) = delete;
    FramePlan& operator=(const FramePlan&) = delete;

    void run(float* in, std::complex<float>* out) const {
        fftwf_execute_dft_r2c(plan_, in, reinterpret_cast<fftwf_complex*>(out));
    }

private:
    fftwf_plan plan_ = nullptr;
};

const FramePlan& frame_plan() {
    static const FramePlan plan;
    return plan;
}

// Periodic Hann window.
const std::vector<float>& hann() {
    static const std::vector<float> window = [] {
        std::vector<float> w(kFrameLength);
        for (int i = 0; i < kFrameLength; ++i) {
            w[static_cast<std::size_t>(i)] =
                static_cast<float>(0.5 * (1.0 - std::cos(2.0 * M_PI * i / kFrameLength)));
        }
        return w;
    }();
    return window;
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

void compute_frames(std::span<const float> samples, std::span<const float> filters, LogMel& mel,
                    int64_t begin, int64_t end) {
    const auto& window = hann();
    std::vector<float> frame(kFrameLength);
    std::vector<std::complex<float>> spectrum(kFftBins);
    std::vector<double> power(kFftBins);
    for (int64_t f = begin; f < end; ++f) {
        const int64_t start = f * kHopLength;
        for (int i = 0; i < kFrameLength; ++i) {
            frame[static_cast<std::size_t>(i)] =
                padded_sample(samples, start + i) * window[static_cast<std::size_t>(i)];
        }
        frame_plan().run(frame.data(), spectrum.data());
        for (int k = 0; k < kFftBins; ++k) {
            power[static_cast<std::size_t>(k)] = std::norm(spectrum[static_cast<std::size_t>(k)]);
        }
        for (int m = 0; m < mel.n_mel; ++m) {
            const float* row = filters.data() + static_cast<std::size_t>(m) * kFftBins;
            double sum = 0.0;
            for (int k = 0; k < kFftBins; ++k) {
                sum += static_cast<double>(row[k]) * power[static_cast<std::size_t>(k)];
            }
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
