#pragma once

// Time spent in each stage of the encoder and the decoder, summed over calls, for the benchmarks.

#include <array>
#include <chrono>
#include <cstddef>

namespace wim_dax::stt::engines::whisper_ggml {

enum class Stage : std::size_t {
    Convolutions,
    LayerNorms,
    // Query, key, value and output of self-attention; where a job takes the encoder's rows
    // through several layers, the norm before them too.
    AttentionProjections,
    AttentionScores,  // scores, softmax and the weighted values
    // Where a job takes the encoder's rows through several layers, also the output of
    // self-attention and the norm before the MLP.
    Mlp,
    CrossKeysValues,  // of the encoder's output, once per window
    CrossProjections,
    CrossAttention,  // for few rows, with the query projection
    Embedding,
    Logits,
    Count
};

inline constexpr std::size_t kStageCount = static_cast<std::size_t>(Stage::Count);

struct StageTimes {
    std::array<std::chrono::nanoseconds, kStageCount> spent{};

    std::chrono::nanoseconds& operator[](Stage stage) {
        return spent[static_cast<std::size_t>(stage)];
    }
};

// Adds the time until it ends to `times`, which may be null.
class StageTimer {
public:
    StageTimer(StageTimes* times, Stage stage)
        : times_(times), stage_(stage), start_(times ? Clock::now() : Clock::time_point{}) {}
    ~StageTimer() {
        if (times_ != nullptr) {
            (*times_)[stage_] += Clock::now() - start_;
        }
    }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    StageTimes* times_;
    Stage stage_;
    Clock::time_point start_;
};

}  // namespace wim_dax::stt::engines::whisper_ggml
