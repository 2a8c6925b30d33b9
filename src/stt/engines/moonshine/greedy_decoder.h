#pragma once

// The greedy stopping rule of the Moonshine decoders: stop at the end token, or when one token
// comes a ninth time in a row.

#include <cstdint>

namespace wim_dax::stt::engines::moonshine {

class GreedyDecoder {
public:
    enum class Step { Continue, Stop };

    explicit GreedyDecoder(std::int64_t end_token, unsigned max_consecutive_repeats = 8)
        : end_token_(end_token), max_repeats_(max_consecutive_repeats) {}

    // Whether `token` may be appended; updates the run of repeats.
    Step step(std::int64_t token);

private:
    std::int64_t end_token_;
    unsigned max_repeats_;
    std::int64_t last_token_ = -1;
    unsigned repeat_count_ = 0;
};

}  // namespace wim_dax::stt::engines::moonshine
