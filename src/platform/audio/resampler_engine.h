#pragma once

// A fixed-ratio windowed-sinc resampler for one channel (libsamplerate). Each call takes one chunk
// of input and returns a variable number of output samples: the exact ratio on average, after
// the filter's short initial delay. The filter state carries from call to call.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct SRC_STATE_tag;

namespace wim_dax::platform::audio {

class ResamplerEngine {
public:
    // Fails with the engine's own text for a zero rate or a ratio it cannot serve.
    static std::expected<ResamplerEngine, std::string> create(std::uint32_t input_rate,
                                                              std::uint32_t output_rate);

    // Replaces `output` with the samples this chunk produced.
    std::expected<void, std::string> process(std::span<const float> chunk,
                                             std::vector<float>& output);

private:
    struct Release {
        void operator()(SRC_STATE_tag* state) const;
    };

    ResamplerEngine(SRC_STATE_tag* state, double ratio) : state_(state), ratio_(ratio) {}

    std::unique_ptr<SRC_STATE_tag, Release> state_;
    double ratio_;
};

}  // namespace wim_dax::platform::audio
