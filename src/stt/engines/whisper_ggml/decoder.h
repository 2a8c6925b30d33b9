#pragma once

// The text decoder with a key/value cache per decoding slot (one slot per beam or sample) and the
// cross-attention keys and values of the current audio window.

#include <memory>
#include <span>
#include <vector>

#include "stt/engines/cpu_math/large_pages.h"
#include "stt/engines/cpu_math/linear.h"
#include "stt/engines/cpu_math/thread_pool.h"
#include "stt/engines/whisper_ggml/activations.h"
#include "stt/engines/whisper_ggml/model.h"
#include "stt/engines/whisper_ggml/stage_times.h"
#include "stt/engines/whisper_ggml/vocabulary.h"

namespace wim_dax::stt::engines::whisper_ggml {

using cpu_math::LargePageBuffer;
using cpu_math::LinearInput;
using cpu_math::LinearRunner;
using cpu_math::ThreadPool;

struct DecoderInput {
    Token token = 0;
    int position = 0;  // < n_text_ctx
    int slot = 0;
    bool logits = false;  // whether this row's logits are wanted
};

class Decoder {
public:
    Decoder(const Model& model, ThreadPool& pool);

    // Makes room for `n` slots; their caches keep what they held.
    void set_slots(int n);
    int slots() const { return static_cast<int>(keys_.size()); }

    // Computes the cross-attention keys and values of an encoder output, in `scratch` as it goes
    // when that holds an output's worth of values, else in a buffer of its own.
    void set_audio(const std::vector<float>& encoded, std::span<float> scratch = {});

    // Runs the rows, storing their keys and values at their positions in their slots; each row
    // attends to its slot's positions up to its own. `logits` receives n_vocab values for each
    // row that asks for them, in order.
    void run(std::span<const DecoderInput> batch, std::vector<float>& logits);

    // Slot j takes the first `length` positions of slot sources[j]; a negative source or
    // sources[j] == j leaves slot j as it is.
    void reorder(std::span<const int> sources, int length);

    // Forgets every slot's tokens and gives the memory they took back: a long transcription's
    // caches and copies are tens of MiB, which an idle decoder would otherwise keep.
    void release_tokens();

    // Adds each stage's time to `times` from now on (none when null).
    void set_stage_times(StageTimes* times) { times_ = times; }

private:
    void self_projections(std::span<const DecoderInput> batch, const LinearInput& x,
                          const Attention& attention, int layer);
    void self_attention(std::span<const DecoderInput> batch, int layer);
    void cross_attention(const Attention& attention, const LinearInput& x, int64_t m, int layer);
    int64_t key_blocks() const;             // blocks of kernels::kKeyBlock audio positions
    std::size_t cross_keys_floats() const;  // of one layer, padded to whole key blocks
    std::size_t cross_layer_floats() const;
    float* cross_keys(int layer) const;
    float* cross_values(int layer) const;
    // The input embedding of a token, as floats.
    void embedding_row(int token, float* row) const;
    // A slot's cache is not cleared: only the positions written so far are read, and only they
    // take memory.
    using Cache = std::unique_ptr<float[]>;
    float* cache(std::vector<Cache>& caches, int slot, int layer, int position);

    const Model& model_;
    ThreadPool& pool_;
    LinearRunner linear_;
    std::vector<Cache> keys_;  // per slot: layers x n_text_ctx x n_state
    std::vector<Cache> values_;
    std::vector<std::vector<float>> saved_keys_;  // copies made while reordering
    std::vector<std::vector<float>> saved_values_;
    // Per layer, head after head: the keys as kernels::key_scores takes them, then the values
    // as n_audio_ctx rows of the head's dimensions.
    LargePageBuffer<float> cross_;
    std::vector<float> projected_;
    Activations act_;
    StageTimes* times_ = nullptr;
};

}  // namespace wim_dax::stt::engines::whisper_ggml
