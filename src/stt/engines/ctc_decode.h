#pragma once

// Greedy decoding of CTC scores.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "stt/engines/engine_error.h"
#include "stt/engines/tensor_view.h"

namespace wim_dax::stt::engines {

struct CtcTokens {
    std::vector<std::int64_t> ids;
    std::vector<std::int32_t> frames;  // output frame of each id
};

// Decodes scores [batch, time, classes], one valid length per batch item: per frame the best
// class (lowest index on ties) is emitted unless it is the blank or repeats the previous frame's
// class. Scores of another rank, no classes, or lengths that do not fit the scores are
// `Inference` errors.
std::expected<std::vector<CtcTokens>, EngineError> ctc_greedy_decode(
    const TensorView<float>& scores, std::span<const std::int64_t> valid_lengths,
    std::int64_t blank_id);

}  // namespace wim_dax::stt::engines
