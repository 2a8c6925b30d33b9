/*
 * Picks the best class of each valid frame, then drops blanks and merges runs of one class,
 * keeping the frame where each token began. One bad length fails the whole batch, even when
 * earlier items were already decoded.
 */
#include "stt/engines/ctc_decode.h"

#include <fmt/core.h>

#include "stt/engines/best_index.h"

namespace wim_dax::stt::engines {

std::expected<std::vector<CtcTokens>, EngineError> ctc_greedy_decode(
    const TensorView<float>& scores, std::span<const std::int64_t> valid_lengths,
    std::int64_t blank_id) {
    // A frame without classes would have no best one to pick.
    if (scores.rank() != 3 || scores.dim(2) == 0) {
        return std::unexpected(EngineError::inference(fmt::format(
            "CTC scores have the shape {}, not [batch, time, classes]", shape_text(scores.shape))));
    }
    const std::size_t batch = scores.dim(0);
    const std::size_t time = scores.dim(1);
    const std::size_t classes = scores.dim(2);
    if (valid_lengths.size() != batch) {
        return std::unexpected(EngineError::inference(
            fmt::format("CTC scores hold {} batch items but {} valid lengths were given", batch,
                        valid_lengths.size())));
    }
    std::vector<CtcTokens> decoded(batch);
    for (std::size_t b = 0; b < batch; ++b) {
        const std::int64_t length = valid_lengths[b];
        if (length < 0 || static_cast<std::size_t>(length) > time) {
            return std::unexpected(EngineError::inference(fmt::format(
                "CTC valid length {} does not fit the {} frames of the scores", length, time)));
        }
        // No class index is negative, so the first frame never counts as a repeat.
        std::int64_t previous = -1;
        for (std::size_t t = 0; t < static_cast<std::size_t>(length); ++t) {
            const auto frame = scores.values.subspan((b * time + t) * classes, classes);
            const auto k = static_cast<std::int64_t>(first_best_index(frame));
            if (k != blank_id && k != previous) {
                decoded[b].ids.push_back(k);
                decoded[b].frames.push_back(static_cast<std::int32_t>(t));
            }
            // Blanks are remembered too, so they separate equal tokens: with blank 0, the frames 5
            // 5 0 5 give ids 5 5 at frames 0 and 3.
            previous = k;
        }
    }
    return decoded;
}

}  // namespace wim_dax::stt::engines
