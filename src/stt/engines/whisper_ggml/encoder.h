#pragma once

// The audio encoder: two convolutions over a 30 s window of log-mel frames, then the
// transformer blocks.

#include <vector>

#include "stt/engines/cpu_math/gemm.h"
#include "stt/engines/cpu_math/linear.h"
#include "stt/engines/cpu_math/thread_pool.h"
#include "stt/engines/whisper_ggml/activations.h"
#include "stt/engines/whisper_ggml/log_mel.h"
#include "stt/engines/whisper_ggml/model.h"
#include "stt/engines/whisper_ggml/stage_times.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace gemm = cpu_math::gemm;
using cpu_math::LinearRunner;
using cpu_math::ThreadPool;

inline constexpr float kLayerNormEps = 1e-5f;

class Encoder {
public:
    Encoder(const Model& model, ThreadPool& pool);

    // Encodes mel frames [offset, offset + 2 n_audio_ctx); frames past the spectrogram are 0.
    void run(const LogMel& mel, int offset);

    // n_audio_ctx rows of n_audio_state values.
    const std::vector<float>& output() const { return act_.x; }

    // Memory of the encoder's that is free between runs.
    std::span<float> scratch() { return act_.shared(); }

    // Adds each stage's time to `times` from now on (none when null).
    void set_stage_times(StageTimes* times) { times_ = times; }

private:
    std::size_t convolution_floats() const;
    void convolutions(const LogMel& mel, int offset);
    void place_head_panels(int64_t n, int64_t head_dim);
    void block(const EncoderLayer& layer);
    void block_by_rows(const EncoderLayer& layer);
    void self_attention();

    const Model& model_;
    ThreadPool& pool_;
    LinearRunner linear_;
    Activations act_;
    std::vector<gemm::PackedB> head_keys_;  // per head, for the products of self-attention
    std::vector<gemm::PackedB> head_values_;
    StageTimes* times_ = nullptr;
};

}  // namespace wim_dax::stt::engines::whisper_ggml
