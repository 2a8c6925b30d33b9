/*
 * Converts one channel of float samples from one rate to another, chunk by chunk. create() checks
 * the rates and sets up the converter, and process() feeds it until the chunk is used up. The
 * converter keeps the filter's history, so the chunks of one signal must pass through the same
 * object in order.
 */
#include "platform/audio/resampler_engine.h"

#include <samplerate.h>

#include <cmath>

#include <fmt/core.h>

namespace wim_dax::platform::audio {

void ResamplerEngine::Release::operator()(SRC_STATE_tag* state) const {
    src_delete(state);
}

std::expected<ResamplerEngine, std::string> ResamplerEngine::create(std::uint32_t input_rate,
                                                                    std::uint32_t output_rate) {
    if (input_rate == 0 || output_rate == 0) {
        return std::unexpected(std::string("sample rates must be greater than zero"));
    }
    // From 48000 Hz to 16000 Hz the ratio is 1/3, so 480 samples become about 160.
    const double ratio = static_cast<double>(output_rate) / input_rate;
    if (src_is_valid_ratio(ratio) == 0) {
        return std::unexpected(std::string("the rate ratio must lie between 1/256 and 256"));
    }
    int error = 0;
    SRC_STATE* state = src_new(SRC_SINC_FASTEST, 1, &error);
    if (state == nullptr) {
        return std::unexpected(std::string(src_strerror(error)));
    }
    return ResamplerEngine(state, ratio);
}

std::expected<void, std::string> ResamplerEngine::process(std::span<const float> chunk,
                                                          std::vector<float>& output) {
    // Room for the chunk's share plus what the filter may still release from earlier calls.
    output.resize(static_cast<std::size_t>(std::ceil(chunk.size() * ratio_)) + 64);
    std::size_t used = 0;
    std::size_t produced = 0;
    while (used < chunk.size()) {
        if (produced == output.size()) {
            // The buffer starts with at least 64 places, so doubling always makes room; samples
            // already produced are kept.
            output.resize(output.size() * 2);
        }
        // Zeroing leaves end_of_input unset, so the converter holds back its tail for the next
        // chunk.
        SRC_DATA data{};
        data.data_in = chunk.data() + used;
        data.input_frames = static_cast<long>(chunk.size() - used);
        data.data_out = output.data() + produced;
        data.output_frames = static_cast<long>(output.size() - produced);
        data.src_ratio = ratio_;
        if (const int error = src_process(state_.get(), &data); error != 0) {
            output.clear();
            return std::unexpected(std::string(src_strerror(error)));
        }
        // Without progress on either side the loop would never end.
        if (data.input_frames_used == 0 && data.output_frames_gen == 0) {
            output.clear();
            return std::unexpected(std::string("the resampler stopped taking input"));
        }
        used += static_cast<std::size_t>(data.input_frames_used);
        produced += static_cast<std::size_t>(data.output_frames_gen);
    }
    // Cuts the spare room; an empty chunk gives an empty output.
    output.resize(produced);
    return {};
}

}  // namespace wim_dax::platform::audio
