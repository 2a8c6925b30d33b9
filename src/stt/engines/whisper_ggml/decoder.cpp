/*
 * Turns batches of tokens into vocabulary logits with the text half of the model. A caller first
 * makes room with set_slots and loads a window with set_audio, which lays out the cross-attention
 * keys and values; run then carries rows through every layer and leaves their self-attention keys
 * and values in the slots for later steps. The rows' working state lives in act_, which each step
 * of run reads and overwrites in turn, so one decoder serves one call at a time. Between steps
 * reorder moves cached history among slots, and release_tokens returns its memory while the
 * audio's keys and values stay.
 */
#include "stt/engines/whisper_ggml/decoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "stt/engines/cpu_math/gemm.h"
#include "stt/engines/cpu_math/kernels.h"
#include "stt/engines/cpu_math/large_pages.h"
#include "stt/engines/whisper_ggml/encoder.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace gemm = cpu_math::gemm;
namespace kernels = cpu_math::kernels;
using cpu_math::allocate_large_page_buffer;
using cpu_math::kRowwiseLimit;
using cpu_math::Linear;
using cpu_math::TensorView;

namespace {

// Both factors are widened to 64 bits by the parameters, so a product of hyperparameters is formed
// without 32-bit overflow.
std::size_t size(int64_t rows, int64_t cols) {
    return static_cast<std::size_t>(rows * cols);
}

// softmax(q K^T * scale) V for `heads` heads side by side, over `length` rows of keys and values
// with row stride `ld`: each row is read once for all the heads, in order, which the processor
// prefetches well.
void attend(const float* q, const float* keys, const float* values, int64_t length, int64_t ld,
            int64_t head_dim, int64_t heads, float scale, float* out, std::vector<float>& scores) {
    // Scores lie head after head, so that each head's softmax runs over contiguous memory: with 3
    // positions, head 1 at position 2 is element 1 * 3 + 2 = 5.
    scores.resize(static_cast<std::size_t>(heads * length));
    const int64_t width = heads * head_dim;
    for (int64_t t = 0; t < length; ++t) {
        // The keys a few rows on, and the values that the second pass reads, are asked for
        // here: the stream is short, and would be over before the processor's prefetching got
        // going.
        for (int64_t i = 0; i < width; i += 16) {
            // A step of 16 floats is 64 bytes. A prefetch is only a hint and does not fault, so
            // the last rows may name addresses beyond the cached keys.
            __builtin_prefetch(keys + (t + 4) * ld + i);
            __builtin_prefetch(values + t * ld + i);
        }
        for (int64_t h = 0; h < heads; ++h) {
            scores[static_cast<std::size_t>(h * length + t)] =
                kernels::dot(q + h * head_dim, keys + t * ld + h * head_dim, head_dim) * scale;
        }
    }
    for (int64_t h = 0; h < heads; ++h) {
        kernels::softmax(scores.data() + h * length, length);
    }
    // The second pass accumulates with axpy, so the output must start from zero; act_.attended
    // still holds an earlier layer's or step's result here.
    std::memset(out, 0, static_cast<std::size_t>(heads * head_dim) * sizeof(float));
    for (int64_t t = 0; t < length; ++t) {
        for (int64_t h = 0; h < heads; ++h) {
            kernels::axpy(scores[static_cast<std::size_t>(h * length + t)],
                          values + t * ld + h * head_dim, out + h * head_dim, head_dim);
        }
    }
}

// The whole pages inside a buffer go back to the system; they read as zero when next touched.
void release_pages(float* data, std::size_t count) {
    // The start is rounded up and the end down to page edges, because dropping a partial page
    // would also wipe a neighbour's data. With 4096-byte pages, 2000 floats at address 5000 end at
    // 13000, and only 8192 to 12288 goes back. The floats at both edges keep their old values.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(data + count) / page * page;
    // A buffer that covers no whole page can give an end at or below the start, where the unsigned
    // difference would be zero or wrap to a huge length.
    if (begin < end) {
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }
}

}  // namespace

// The model and the pool are kept by reference and must outlive the decoder. No slot or audio
// buffer exists yet.
Decoder::Decoder(const Model& model, ThreadPool& pool)
    : model_(model), pool_(pool), linear_(pool) {}

// Slots are only ever added, so asking for fewer changes nothing. The arrays are left
// uninitialised: run writes a position before attending to it, and untouched pages cost no memory.
// Growing the vectors moves the owning pointers but not the arrays they point to.
void Decoder::set_slots(int n) {
    const auto& h = model_.hparams();
    const std::size_t per_slot =
        size(h.n_text_layer, static_cast<int64_t>(h.n_text_ctx) * h.n_text_state);
    while (slots() < n) {
        keys_.push_back(std::make_unique_for_overwrite<float[]>(per_slot));
        values_.push_back(std::make_unique_for_overwrite<float[]>(per_slot));
    }
}

// Rows of one layer are adjacent, n_text_state floats apart, which lets attention walk a history
// from position 0 with a fixed stride. With a context of 448 and a state of 384, layer 1 at
// position 2 starts at (448 + 2) * 384 = 172800.
float* Decoder::cache(std::vector<Cache>& caches, int slot, int layer, int position) {
    const auto& h = model_.hparams();
    const int64_t offset = (static_cast<int64_t>(layer) * h.n_text_ctx + position) * h.n_text_state;
    return caches[static_cast<std::size_t>(slot)].get() + offset;
}

// Must run before the first run call and again for each new window. The encoder output is read
// anew for each projection after scratch has been written, so the two must not overlap.
void Decoder::set_audio(const std::vector<float>& encoded, std::span<float> scratch) {
    const StageTimer timer(times_, Stage::CrossKeysValues);
    const auto& h = model_.hparams();
    const auto& layers = model_.decoder().layers;
    const int64_t n = h.n_audio_ctx;
    const int64_t d = h.n_text_state;
    // The fallback buffer is a member, so later windows reuse its storage.
    if (scratch.size() < size(n, d)) {
        projected_.resize(size(n, d));
        scratch = projected_;
    }
    float* projected = scratch.data();
    const int64_t heads = h.n_text_head;
    const int64_t head_dim = d / heads;
    const int64_t blocks = key_blocks();
    // Allocated at the first window and overwritten by later ones, since its size depends on the
    // model alone.
    if (!cross_) {
        cross_ = allocate_large_page_buffer<float>(layers.size() * cross_layer_floats());
    }
    // Keys in blocks of positions, one head after another, so that a query's scores are
    // vector operations over the positions; values in rows of one head's dimensions.
    const auto keys = [&](const Linear& layer, float* out) {
        linear_.run(layer, encoded.data(), n, projected);
        // Head and block are folded into one index so that the work splits evenly over the
        // threads, each writing blocks of its own. With 1500 positions in blocks of, say, 16 there
        // are 94 blocks per head, and index 95 is head 1, block 1, starting at position 16.
        pool_.for_range(heads * blocks, 16, [&](int64_t b0, int64_t b1) {
            for (int64_t hb = b0; hb < b1; ++hb) {
                const int64_t column = hb / blocks * head_dim;
                const int64_t first = hb % blocks * kernels::kKeyBlock;
                float* block = out + hb * head_dim * kernels::kKeyBlock;
                for (int64_t i = 0; i < head_dim; ++i) {
                    for (int64_t l = 0; l < kernels::kKeyBlock; ++l) {
                        const int64_t t = first + l;
                        // Within a block the positions of one dimension are adjacent. Positions
                        // past the end of the audio are written as zero, so the last block's
                        // padding never holds stale numbers.
                        block[i * kernels::kKeyBlock + l] =
                            t < n ? projected[t * d + column + i] : 0.0f;
                    }
                }
            }
        });
    };
    const auto values = [&](const Linear& layer, float* out) {
        linear_.run(layer, encoded.data(), n, projected);
        // The index runs over all positions of head 0, then of head 1, and so on: with 1500
        // positions, 3001 is head 2, position 1. Unlike the keys, the values need no padding.
        pool_.for_range(heads * n, 64, [&](int64_t r0, int64_t r1) {
            for (int64_t ht = r0; ht < r1; ++ht) {
                std::memcpy(out + ht * head_dim, projected + ht % n * d + ht / n * head_dim,
                            size(1, head_dim) * sizeof(float));
            }
        });
    };
    // Both steps go through the same projected buffer, so the keys must be laid out completely
    // before the values are projected over it.
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const int li = static_cast<int>(l);
        keys(layers[l].cross_attention.key, cross_keys(li));
        values(layers[l].cross_attention.value, cross_values(li));
    }
}

// Rows may belong to different slots, or be successive positions of one slot, as when a prompt is
// fed at once. Each layer stores the keys and values of the whole batch before any row attends, so
// such rows see the earlier ones. Earlier positions of a slot must already be in its cache or be
// in this batch, and no two rows may share both slot and position.
void Decoder::run(std::span<const DecoderInput> batch, std::vector<float>& logits) {
    const auto& h = model_.hparams();
    const auto& weights = model_.decoder();
    const auto m = static_cast<int64_t>(batch.size());
    const int64_t d = h.n_text_state;
    // Sized before anything takes a pointer into the working buffers.
    act_.resize(m, d);
    {
        const StageTimer timer(times_, Stage::Embedding);
        for (int64_t r = 0; r < m; ++r) {
            const auto& input = batch[static_cast<std::size_t>(r)];
            float* row = act_.x.data() + r * d;
            embedding_row(input.token, row);
            kernels::add(weights.positions + static_cast<int64_t>(input.position) * d, row, d);
        }
    }
    // Few rows are normed by each thread of the job that reads them, which is sooner than one
    // thread norming them for all while the others wait.
    const auto normed = [&](const LayerNorm& norm) -> LinearInput {
        // In this case the result still refers to act_.x and is normed while being read, so it has
        // to be consumed before act_.x is updated. In the other case every call overwrites
        // act_.norm, so only the latest result is valid.
        if (m <= kRowwiseLimit) {
            return LinearInput::normed(act_.x.data(), m, d, norm.gain, norm.bias, kLayerNormEps);
        }
        const StageTimer timer(times_, Stage::LayerNorms);
        for (int64_t r = 0; r < m; ++r) {
            kernels::layer_norm(act_.x.data() + r * d, act_.norm + r * d, d, norm.gain, norm.bias,
                                kLayerNormEps);
        }
        return act_.norm;
    };
    for (std::size_t l = 0; l < weights.layers.size(); ++l) {
        const auto& layer = weights.layers[l];
        const int li = static_cast<int>(l);
        // Projection comes first because it also fills the caches that self_attention reads,
        // including each row's own position.
        self_projections(batch, normed(layer.attention.norm), layer.attention, li);
        {
            const StageTimer timer(times_, Stage::AttentionScores);
            self_attention(batch, li);
        }
        {
            const StageTimer timer(times_, Stage::AttentionProjections);
            // act_.x is the state that the next norm reads. It may change only now, when queries,
            // keys and values have all been taken from its earlier contents.
            linear_.run(layer.attention.out, act_.attended, m, act_.x.data(), true);
        }

        cross_attention(layer.cross_attention, normed(layer.cross_attention.norm), m, li);
        {
            const StageTimer timer(times_, Stage::CrossProjections);
            linear_.run(layer.cross_attention.out, act_.attended, m, act_.x.data(), true);
        }

        // The norm is requested before the stage's timer starts, so a large batch's norming is not
        // counted under two stages. A small batch is normed inside the linear layer and its time
        // falls under this stage.
        const LinearInput mlp_input = normed(layer.mlp_norm);
        const StageTimer timer(times_, Stage::Mlp);
        linear_.run(layer.mlp_in, mlp_input, m, act_.hidden, false, true);
        linear_.run(layer.mlp_out, act_.hidden, m, act_.x.data(), true);
    }
    const StageTimer timer(times_, Stage::Logits);
    // Only the rows whose logits are wanted go through the final norm and the projection.
    int64_t wanted = 0;
    // Wanted rows are packed to the front of act_.norm: if rows 1 and 3 of four ask for logits,
    // they become rows 0 and 1 there and in the output. This is why callers find their logits in
    // batch order without gaps.
    for (int64_t r = 0; r < m; ++r) {
        if (batch[static_cast<std::size_t>(r)].logits) {
            kernels::layer_norm(act_.x.data() + r * d, act_.norm + wanted * d, d,
                                weights.final_norm.gain, weights.final_norm.bias, kLayerNormEps);
            ++wanted;
        }
    }
    const int64_t n_vocab = h.n_vocab;
    // When no row asks, the output becomes empty, while the caches have still been filled.
    logits.resize(size(wanted, n_vocab));
    const TensorView& embedding = weights.token_embedding;
    const gemm::HalfPanels& panels = weights.embedding_panels;
    const int64_t panel_rows = panels.n;
    constexpr int64_t kWidth = gemm::kPanelWidth;
    // The vocabulary is shared out in whole panels, rounded up so that a last, partly filled group
    // is included. Each group writes its own columns of every logits row, so threads never share
    // an element.
    const int64_t groups = (n_vocab + kWidth - 1) / kWidth;
    pool_.for_range(groups, 1, [&](int64_t g0, int64_t g1) {
        const int64_t n0 = g0 * kWidth;
        const int64_t n1 = std::min(g1 * kWidth, n_vocab);
        // Tokens below panel_rows come from the packed panels and the others from the embedding
        // tensor. The clamp gives a range wholly on one side an empty other half. With a width of
        // 16 and 32 packed rows, groups 1 to 3 span tokens 16 to 48 and split at 32.
        const int64_t split = std::clamp(panel_rows, n0, n1);
        if (n0 < split) {
            // The panels' output starts at column n0, whereas dot_rows below gets the start of the
            // rows along with absolute token numbers.
            gemm::multiply(wanted, act_.norm, d, panels.panels(n0 / kWidth, split / kWidth),
                           logits.data() + n0, n_vocab, false);
        }
        if (split < n1) {
            kernels::dot_rows(embedding, split, n1, act_.norm, static_cast<int>(wanted), d,
                              logits.data(), n_vocab, false);
        }
    });
}

// Input embeddings and output logits share one matrix, so a token's row is looked up on the same
// side of the panel boundary as in run.
void Decoder::embedding_row(int token, float* row) const {
    const auto& weights = model_.decoder();
    if (token < weights.embedding_panels.n) {
        gemm::panel_row(weights.embedding_panels, token, row);
        return;
    }
    kernels::rows_to_f32(weights.token_embedding, token, token + 1, row);
}

// Query, key and value of each row; the key and value go into the row's slot at its position.
void Decoder::self_projections(std::span<const DecoderInput> batch, const LinearInput& x,
                               const Attention& attention, int layer) {
    const StageTimer timer(times_, Stage::AttentionProjections);
    const auto m = static_cast<int64_t>(batch.size());
    const int64_t d = model_.hparams().n_text_state;
    const Linear* layers[] = {&attention.query, &attention.key, &attention.value};
    float* const outputs[] = {act_.q, act_.k, act_.v};
    // The three projections go out as one job over the same input, so a small batch's lazy norm is
    // still read from an unchanged act_.x.
    linear_.run_each(layers, x, m, outputs);
    // The copies turn batch order into slot order: afterwards self_attention needs only act_.q
    // from the batch itself and finds keys and values in the caches.
    for (int64_t r = 0; r < m; ++r) {
        const auto& input = batch[static_cast<std::size_t>(r)];
        std::memcpy(cache(keys_, input.slot, layer, input.position), act_.k + r * d,
                    size(1, d) * sizeof(float));
        std::memcpy(cache(values_, input.slot, layer, input.position), act_.v + r * d,
                    size(1, d) * sizeof(float));
    }
}

void Decoder::self_attention(std::span<const DecoderInput> batch, int layer) {
    const auto& h = model_.hparams();
    const int64_t d = h.n_text_state;
    const int64_t heads = h.n_text_head;
    const int64_t head_dim = d / heads;
    // Keeps the size of the dot products independent of the head's width: 64 dimensions give 1 / 8
    // = 0.125.
    const float scale = 1.0f / std::sqrt(static_cast<float>(head_dim));
    const auto m = static_cast<int64_t>(batch.size());
    // A task per row, over all heads: reading whole cached rows in order beats sharing one
    // row's heads out among the threads.
    pool_.run(static_cast<int>(m), [&](int r) {
        const auto& input = batch[static_cast<std::size_t>(r)];
        thread_local std::vector<float> scores;
        // The length of position + 1 is the causal mask: a row sees itself and what came before,
        // never later rows of its slot, nor leftovers beyond its position. At position 0 the
        // single score becomes 1 and the output is the row's own value.
        attend(act_.q + r * d, cache(keys_, input.slot, layer, 0),
               cache(values_, input.slot, layer, 0), input.position + 1, d, head_dim, heads, scale,
               act_.attended + r * d, scores);
    });
}

// One task per head, over every row: the head's keys and values are read once for all rows of
// the batch, which matters when the beams are many and the window's keys are not cached. For few
// rows a task also computes its heads' queries, so the threads need not meet in between.
void Decoder::cross_attention(const Attention& attention, const LinearInput& x, int64_t m,
                              int layer) {
    const auto& h = model_.hparams();
    const int64_t d = h.n_text_state;
    const int64_t n = h.n_audio_ctx;
    const int64_t heads = h.n_text_head;
    const int64_t head_dim = d / heads;
    const int64_t padded = key_blocks() * kernels::kKeyBlock;
    const float scale = 1.0f / std::sqrt(static_cast<float>(head_dim));
    const float* keys = cross_keys(layer);
    const float* values = cross_values(layer);
    // A head's query columns fall on panel edges.
    const bool fused = m <= kRowwiseLimit && head_dim % gemm::kPanelWidth == 0;
    if (!fused) {
        const StageTimer timer(times_, Stage::CrossProjections);
        linear_.run(attention.query, x, m, act_.q);
    }
    const StageTimer timer(times_, Stage::CrossAttention);
    pool_.for_range(heads, 1, [&](int64_t h0, int64_t h1) {
        if (fused) {
            // Fills only the columns of heads h0 up to h1 in act_.q, which no other task touches.
            // Its time counts as cross-attention here.
            LinearRunner::run_rows(attention.query, x, m, act_.q, h0 * head_dim, h1 * head_dim);
        }
        thread_local std::vector<float> scores;
        // One row of scores per batch row, wide enough for whole key blocks. The buffer belongs to
        // the thread and is reused by its later tasks.
        scores.resize(size(m, padded));
        for (int64_t head = h0; head < h1; ++head) {
            const int64_t column = head * head_dim;
            kernels::key_scores(act_.q + column, static_cast<int>(m), d, scale,
                                keys + head * padded * head_dim, n, head_dim, scores.data(),
                                padded);
            for (int64_t r = 0; r < m; ++r) {
                // Only the real positions are normalised. A zero padding key would score 0, and
                // its exp of 1 would take a share of the probability.
                kernels::softmax(scores.data() + r * padded, n);
            }
            // Each head writes its own columns of act_.attended, with a stride of d between rows,
            // so the heads end up side by side as the output projection expects.
            kernels::weighted_values(scores.data(), static_cast<int>(m), padded,
                                     values + head * n * head_dim, n, head_dim,
                                     act_.attended + column, d);
        }
    });
}

int64_t Decoder::key_blocks() const {
    // Rounded up: 1500 positions in blocks of 16 would need 94 blocks, or 1504 padded positions.
    return (model_.hparams().n_audio_ctx + kernels::kKeyBlock - 1) / kernels::kKeyBlock;
}

std::size_t Decoder::cross_keys_floats() const {
    return size(key_blocks() * kernels::kKeyBlock, model_.hparams().n_text_state);
}

std::size_t Decoder::cross_layer_floats() const {
    const auto& h = model_.hparams();
    // The stride from one layer to the next. set_audio's allocation and both pointer functions
    // rest on this sum, so a change of layout has to go through here.
    return cross_keys_floats() + size(h.n_audio_ctx, h.n_text_state);
}

float* Decoder::cross_keys(int layer) const {
    // Valid only once set_audio has allocated the buffer. The pointer is writable even from a
    // const method, because set_audio fills the layers through it.
    return cross_.get() + static_cast<std::size_t>(layer) * cross_layer_floats();
}

float* Decoder::cross_values(int layer) const {
    return cross_keys(layer) + cross_keys_floats();
}

// Works in two passes so that slots can swap. With sources {1, 0} both slots are saved first, then
// each is written from the other's copy. With {0, 0, 1} slot 1 is saved, since slot 2 still needs
// its old contents, while slot 0 is read in place.
void Decoder::reorder(std::span<const int> sources, int length) {
    const auto& h = model_.hparams();
    const std::size_t span = size(length, h.n_text_state);
    const auto layers = static_cast<std::size_t>(h.n_text_layer);
    const auto is_moved = [&](std::size_t j) {
        return j < sources.size() && sources[j] >= 0 && sources[j] != static_cast<int>(j);
    };
    // A source that is written too is copied aside before any slot is written; any other is read
    // where it is. The copies' buffers stay for the next step.
    saved_keys_.resize(keys_.size());
    saved_values_.resize(values_.size());
    std::vector<char> saved(keys_.size(), 0);
    for (std::size_t j = 0; j < sources.size(); ++j) {
        const auto source = static_cast<std::size_t>(sources[j]);
        // The first test must come first: a negative source turns into a huge index, which would
        // run past the end of the saved flags. The last test copies a slot only once, however many
        // slots take from it.
        if (!is_moved(j) || !is_moved(source) || saved[source] != 0) {
            continue;
        }
        saved[source] = 1;
        // The copy is packed to `length` positions per layer, so its layers are `span` floats
        // apart rather than a whole context as in the caches.
        saved_keys_[source].resize(span * layers);
        saved_values_[source].resize(span * layers);
        for (std::size_t l = 0; l < layers; ++l) {
            const int li = static_cast<int>(l);
            std::copy_n(cache(keys_, sources[j], li, 0), span,
                        saved_keys_[source].data() + l * span);
            std::copy_n(cache(values_, sources[j], li, 0), span,
                        saved_values_[source].data() + l * span);
        }
    }
    for (std::size_t j = 0; j < sources.size(); ++j) {
        if (!is_moved(j)) {
            continue;
        }
        const auto source = static_cast<std::size_t>(sources[j]);
        const int slot = static_cast<int>(j);
        for (std::size_t l = 0; l < layers; ++l) {
            const int li = static_cast<int>(l);
            const float* keys = saved[source] != 0 ? saved_keys_[source].data() + l * span
                                                   : cache(keys_, sources[j], li, 0);
            const float* values = saved[source] != 0 ? saved_values_[source].data() + l * span
                                                     : cache(values_, sources[j], li, 0);
            // Positions from `length` on keep the slot's previous contents, so the next rows of
            // this slot must continue at `length` and overwrite them in order.
            std::copy_n(keys, span, cache(keys_, slot, li, 0));
            std::copy_n(values, span, cache(values_, slot, li, 0));
        }
    }
}

// Only the positions a transcription writes are read, so the caches may read as zero after this.
void Decoder::release_tokens() {
    // Must match the size that set_slots allocates, as it tells release_pages where each array
    // ends.
    const auto& h = model_.hparams();
    const std::size_t per_slot =
        size(h.n_text_layer, static_cast<int64_t>(h.n_text_ctx) * h.n_text_state);
    // The arrays stay allocated and slots() is unchanged, so decoding can start again from
    // position 0 without another set_slots.
    for (auto* caches : {&keys_, &values_}) {
        for (const auto& cache : *caches) {
            release_pages(cache.get(), per_slot);
        }
    }
    // Clearing destroys the inner vectors and so frees their storage; reorder sizes the outer ones
    // again when it next runs.
    saved_keys_.clear();
    saved_values_.clear();
}

}  // namespace wim_dax::stt::engines::whisper_ggml
