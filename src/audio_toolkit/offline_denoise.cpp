/*
 * A whole recording is converted and cleaned in one call, along one of two paths chosen by the
 * model. Rnnoise sends it through the live chain, which resamples on both sides of its denoiser;
 * otherwise the buffer is first brought to the output rate and then handed to spectral
 * subtraction. Both paths collect resampler frames through the same kind of sink.
 */
#include "audio_toolkit/offline_denoise.h"

#include "audio_toolkit/framing_resampler.h"
#include "audio_toolkit/live_enhancer.h"
#include "audio_toolkit/spectral_subtraction.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::size_t kOfflineChunk = 1024;

// The sink holds a reference to `out`, so the vector must outlive it and stay where it is.
FrameSink appender(std::vector<float>& out) {
    return
        [&out](std::span<const float> frame) { out.insert(out.end(), frame.begin(), frame.end()); };
}

std::expected<std::vector<float>, std::string> denoise_with_chain(std::span<const float> samples,
                                                                  std::uint32_t input_rate,
                                                                  std::uint32_t output_rate) {
    // Naming Rnnoise here avoids the warning that create logs for Spectral.
    auto enhancer = LiveEnhancer::create(input_rate, output_rate, EnhancementModel::Rnnoise);
    if (!enhancer) {
        return std::unexpected(enhancer.error());
    }
    std::vector<float> out;
    const FrameSink collect = appender(out);
    enhancer->push(samples, collect);
    // Without this the end of the recording would stay inside the chain.
    enhancer->finish(collect);
    return out;
}

std::expected<std::vector<float>, std::string> resample(std::span<const float> samples,
                                                        std::uint32_t input_rate,
                                                        std::uint32_t output_rate) {
    // Equal rates need no resampler, so this path is a plain copy that cannot return an error.
    if (input_rate == output_rate) {
        return std::vector<float>(samples.begin(), samples.end());
    }
    auto resampler = FramingResampler::create(input_rate, output_rate,
                                              std::chrono::milliseconds(20), kOfflineChunk);
    if (!resampler) {
        return std::unexpected(resampler.error());
    }
    std::vector<float> out;
    const FrameSink collect = appender(out);
    resampler->push(samples, collect);
    resampler->finish(collect);
    return out;
}

}  // namespace

std::expected<std::vector<float>, std::string> resample_and_denoise_buffer(
    std::span<const float> samples, std::uint32_t input_rate, std::uint32_t output_rate,
    EnhancementModel model, float strength) {
    if (model == EnhancementModel::Rnnoise) {
        return denoise_with_chain(samples, input_rate, output_rate);
    }
    // Subtraction comes second, so it works on samples already at the output rate, which it is not
    // told.
    auto resampled = resample(samples, input_rate, output_rate);
    if (!resampled) {
        return resampled;
    }
    return spectral_subtract(*resampled, strength);
}

}  // namespace wim_dax::audio_toolkit
