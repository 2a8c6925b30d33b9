/*
 * Turns a window of log-mel frames into n_audio_ctx rows of n_audio_state values, held in act_.x.
 * The convolutions fill x, each block then updates it in place through attention and the MLP, and
 * a final norm ends the run. Intermediate results share one buffer, so a stage may overwrite what
 * an earlier one left there, and the order of the stages matters. Where the linear layers allow
 * it, threads take ranges of rows through several steps at once; otherwise each step covers all
 * rows before the next begins.
 */
#include "stt/engines/whisper_ggml/encoder.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "stt/engines/cpu_math/blas.h"
#include "stt/engines/cpu_math/gemm.h"
#include "stt/engines/cpu_math/kernels.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace kernels = cpu_math::kernels;
namespace blas = cpu_math::blas;
using cpu_math::Linear;
using cpu_math::TensorType;

namespace {

constexpr int64_t kQueryBlock = 96;  // eight tiles of the matrix product

std::size_t size(int64_t rows, int64_t cols) {
    return static_cast<std::size_t>(rows * cols);
}

void norm_range(const float* x, float* y, int64_t r0, int64_t r1, int64_t n,
                const LayerNorm& norm) {
    for (int64_t r = r0; r < r1; ++r) {
        kernels::layer_norm(x + r * n, y + r * n, n, norm.gain, norm.bias, kLayerNormEps);
    }
}

void norm_rows(ThreadPool& pool, const float* x, float* y, int64_t rows, int64_t n,
               const LayerNorm& norm) {
    pool.for_range(rows, 16, [&](int64_t r0, int64_t r1) { norm_range(x, y, r0, r1, n, norm); });
}

void softmax_rows(float* scores, int64_t rows, int64_t n) {
    for (int64_t r = 0; r < rows; ++r) {
        kernels::softmax(scores + r * n, n);
    }
}

// columns[t][c * 3 + tap] = input[stride * t + tap - 1][c] for t in [t0, t1), 0 outside the
// input.
void im2col_range(const float* input, int64_t in_rows, int64_t channels, int stride, int64_t t0,
                  int64_t t1, float* columns) {
    // Output row t is centred on input row stride * t. With stride 2, t = 0 reads rows -1, 0 and
    // 1, the first as zeros; with 3000 input rows, t = 1499 reads 2997 to 2999. Each row is
    // written at t's own place in columns, so threads with different ranges do not overlap.
    for (int64_t t = t0; t < t1; ++t) {
        float* row = columns + t * channels * 3;
        for (int tap = 0; tap < 3; ++tap) {
            const int64_t source = stride * t + tap - 1;
            const bool inside = source >= 0 && source < in_rows;
            for (int64_t c = 0; c < channels; ++c) {
                row[c * 3 + tap] = inside ? input[source * channels + c] : 0.0f;
            }
        }
    }
}

void im2col(ThreadPool& pool, const float* input, int64_t in_rows, int64_t channels, int stride,
            int64_t out_rows, float* columns) {
    pool.for_range(out_rows, 32, [&](int64_t t0, int64_t t1) {
        im2col_range(input, in_rows, channels, stride, t0, t1, columns);
    });
}

// One layer that cannot be run by rows sends the whole block down the other path, since
// block_by_rows calls run_row_range on all six.
bool rows_in_place(const EncoderLayer& layer) {
    const auto& a = layer.attention;
    return std::ranges::all_of(
        std::initializer_list<const Linear*>{&a.query, &a.key, &a.value, &a.out, &layer.mlp_in,
                                             &layer.mlp_out},
        [](const Linear* linear) { return LinearRunner::rows_in_place(*linear); });
}

}  // namespace

Encoder::Encoder(const Model& model, ThreadPool& pool)
    : model_(model), pool_(pool), linear_(pool) {}

void Encoder::run(const LogMel& mel, int offset) {
    {
        const StageTimer timer(times_, Stage::Convolutions);
        convolutions(mel, offset);
    }
    for (const auto& layer : model_.encoder().layers) {
        block(layer);
    }
    const auto& h = model_.hparams();
    const StageTimer timer(times_, Stage::LayerNorms);
    norm_rows(pool_, act_.x.data(), act_.x.data(), h.n_audio_ctx, h.n_audio_state,
              model_.encoder().final_norm);
}

// The convolutions' buffers are parts of the blocks' shared one: the first convolution's output,
// the im2col columns of either convolution, and the window of mel frames.
std::size_t Encoder::convolution_floats() const {
    const auto& h = model_.hparams();
    const int64_t frames = 2 * static_cast<int64_t>(h.n_audio_ctx);
    // The two convolutions use the columns one after the other, so the larger need is enough. For
    // 1500 positions of 1280 values and 128 mel bins that is max(1,152,000, 5,760,000), and the
    // whole comes to 3,840,000 + 5,760,000 + 384,000 = 9,984,000 floats.
    const int64_t columns =
        std::max(frames * 3 * h.n_mels, static_cast<int64_t>(h.n_audio_ctx) * 3 * h.n_audio_state);
    return static_cast<std::size_t>(frames * h.n_audio_state + columns + frames * h.n_mels);
}

void Encoder::convolutions(const LogMel& mel, int offset) {
    const auto& h = model_.hparams();
    const int64_t n_ctx = h.n_audio_ctx;
    const int64_t frames = 2 * n_ctx;
    const int64_t d = h.n_audio_state;
    // Has to come before the pointers below are taken, as they point into the shared buffer. The
    // layout repeats the sum in convolution_floats, so a change to one needs the same change in
    // the other.
    act_.resize(n_ctx, d, convolution_floats());
    float* conv = act_.shared().data();
    float* columns = conv + frames * d;
    float* window = columns + std::max(frames * 3 * h.n_mels, n_ctx * 3 * d);
    // The window's frames, time-major, so that im2col reads rows.
    std::fill(window, window + frames * h.n_mels, 0.0f);
    for (int64_t m = 0; m < h.n_mels; ++m) {
        for (int64_t t = 0; t < frames; ++t) {
            const int64_t frame = offset + t;
            // Frames past the end keep the zeros filled in above: with offset 2500 and 3000 frames
            // of mel, t = 0 to 499 are copied and the rest of a 3000-frame window stays 0.
            if (frame < mel.n_len) {
                window[t * h.n_mels + m] = mel.at(static_cast<int>(m), static_cast<int>(frame));
            }
        }
    }
    const Linear& conv1 = model_.encoder().conv1;
    const Linear& conv2 = model_.encoder().conv2;
    float* x = act_.x.data();
    const float* positions = model_.encoder().positions;
    if (LinearRunner::rows_in_place(conv1) && LinearRunner::rows_in_place(conv2)) {
        // A thread lays out and multiplies the same range of rows; the second convolution reads
        // the neighbouring rows of the first, so it waits for the whole of it.
        pool_.for_range(frames, gemm::kRowGrain, [&](int64_t t0, int64_t t1) {
            im2col_range(window, frames, h.n_mels, 1, t0, t1, columns);
            LinearRunner::run_row_range(conv1, columns, t0, t1, conv, false, true);
        });
        // By now conv is complete, so the columns can be laid out afresh over those of the first
        // convolution.
        pool_.for_range(n_ctx, gemm::kRowGrain, [&](int64_t t0, int64_t t1) {
            im2col_range(conv, frames, d, 2, t0, t1, columns);
            LinearRunner::run_row_range(conv2, columns, t0, t1, x, false, true);
            kernels::add(positions + t0 * d, x + t0 * d, (t1 - t0) * d);
        });
        return;
    }
    im2col(pool_, window, frames, h.n_mels, 1, frames, columns);
    linear_.run(conv1, columns, frames, conv, false, true);

    im2col(pool_, conv, frames, d, 2, n_ctx, columns);
    linear_.run(conv2, columns, n_ctx, x, false, true);
    pool_.for_range(n_ctx, 64, [&](int64_t r0, int64_t r1) {
        kernels::add(positions + r0 * d, x + r0 * d, (r1 - r0) * d);
    });
}

void Encoder::block(const EncoderLayer& layer) {
    const auto& h = model_.hparams();
    const int64_t n = h.n_audio_ctx;
    const int64_t d = h.n_audio_state;
    // Asks for the same sizes as convolutions did, and x must come through with its values: it is
    // this block's input.
    act_.resize(n, d, convolution_floats());
    if (rows_in_place(layer)) {
        block_by_rows(layer);
        return;
    }
    {
        const StageTimer timer(times_, Stage::LayerNorms);
        norm_rows(pool_, act_.x.data(), act_.norm, n, d, layer.attention.norm);
    }
    {
        const StageTimer timer(times_, Stage::AttentionProjections);
        linear_.run(layer.attention.query, act_.norm, n, act_.q);
        linear_.run(layer.attention.key, act_.norm, n, act_.k);
        linear_.run(layer.attention.value, act_.norm, n, act_.v);
    }
    {
        const StageTimer timer(times_, Stage::AttentionScores);
        self_attention();
    }
    {
        const StageTimer timer(times_, Stage::AttentionProjections);
        // x still holds the block's input here, as the norm went to act_.norm, so the attention's
        // result is added to it as the residual.
        linear_.run(layer.attention.out, act_.attended, n, act_.x.data(), true);
    }
    {
        const StageTimer timer(times_, Stage::LayerNorms);
        norm_rows(pool_, act_.x.data(), act_.norm, n, d, layer.mlp_norm);
    }
    const StageTimer timer(times_, Stage::Mlp);
    linear_.run(layer.mlp_in, act_.norm, n, act_.hidden, false, true);
    linear_.run(layer.mlp_out, act_.hidden, n, act_.x.data(), true);
}

// A thread takes each range of rows through the norm and the query, key and value, and after
// attention through the output projection, the norm and the MLP: none of these reads other rows,
// so the threads wait for each other only around attention.
void Encoder::block_by_rows(const EncoderLayer& layer) {
    const auto& h = model_.hparams();
    const int64_t n = h.n_audio_ctx;
    const int64_t d = h.n_audio_state;
    float* x = act_.x.data();
    const Attention& attention = layer.attention;
    {
        // The norm's time is counted with the projections here, and below with the MLP, as they
        // run in one pass over the rows.
        const StageTimer timer(times_, Stage::AttentionProjections);
        pool_.for_range(n, gemm::kRowGrain, [&](int64_t r0, int64_t r1) {
            norm_range(x, act_.norm, r0, r1, d, attention.norm);
            LinearRunner::run_row_range(attention.query, act_.norm, r0, r1, act_.q);
            LinearRunner::run_row_range(attention.key, act_.norm, r0, r1, act_.k);
            LinearRunner::run_row_range(attention.value, act_.norm, r0, r1, act_.v);
        });
    }
    {
        const StageTimer timer(times_, Stage::AttentionScores);
        self_attention();
    }
    const StageTimer timer(times_, Stage::Mlp);
    // Within a range the order is fixed: the norm needs x with attention added, and the MLP needs
    // that norm. The last product updates x only after the norm has read these rows.
    pool_.for_range(n, gemm::kRowGrain, [&](int64_t r0, int64_t r1) {
        LinearRunner::run_row_range(attention.out, act_.attended, r0, r1, x, true);
        norm_range(x, act_.norm, r0, r1, d, layer.mlp_norm);
        LinearRunner::run_row_range(layer.mlp_in, act_.norm, r0, r1, act_.hidden, false, true);
        LinearRunner::run_row_range(layer.mlp_out, act_.hidden, r0, r1, x, true);
    });
}

// The packed keys and values of every head go where the MLP's hidden values will be, when they
// fit there.
void Encoder::place_head_panels(int64_t n, int64_t head_dim) {
    // For 1500 positions and heads of 64 values, the keys take 47 panels of 64 x 32 = 96,256
    // floats and the values 2 panels of 1500 x 32 = 96,000, so 20 heads need 3,845,120 floats
    // besides the slack.
    const std::size_t keys = gemm::PackedB::size(n, head_dim);
    const std::size_t values = gemm::PackedB::size(head_dim, n);
    const std::span<float> free = act_.from_hidden();
    float* const start = gemm::align_panels(free.data());
    // The slack covers what align_panels may skip at the front. Attention ends before the MLP
    // writes its hidden values, so the two uses do not meet; without room, nullptr sends each
    // PackedB to memory of its own.
    const bool fits = (keys + values) * head_keys_.size() + gemm::kPanelSlack <= free.size();
    for (std::size_t h = 0; h < head_keys_.size(); ++h) {
        float* at = fits ? start + h * (keys + values) : nullptr;
        head_keys_[h].place(at);
        head_values_[h].place(fits ? at + keys : nullptr);
    }
}

// Every head's keys and values are packed once; then every query block of every head is one
// task: scores, softmax, then the weighted values.
void Encoder::self_attention() {
    const auto& h = model_.hparams();
    const int64_t n = h.n_audio_ctx;
    const int64_t d = h.n_audio_state;
    const int64_t heads = h.n_audio_head;
    const int64_t head_dim = d / heads;
    // Rounds up, so 1500 rows make 16 blocks, the last with 1500 - 1440 = 60.
    const int64_t blocks = (n + kQueryBlock - 1) / kQueryBlock;
    const float scale = 1.0f / std::sqrt(static_cast<float>(head_dim));
    const bool own_product = gemm::available();
    if (own_product) {
        head_keys_.resize(static_cast<std::size_t>(heads));
        head_values_.resize(static_cast<std::size_t>(heads));
        place_head_panels(n, head_dim);
        // Tasks below heads pack keys, the rest values: with 20 heads, task 23 packs the values of
        // head 3. The heads' columns lie side by side in rows of d values, hence the stride d.
        pool_.run(static_cast<int>(2 * heads), [&](int task) {
            const int64_t head = task % heads;
            const int64_t column = head * head_dim;
            if (task < heads) {
                head_keys_[static_cast<std::size_t>(head)].pack_rows(
                    reinterpret_cast<const std::byte*>(act_.k + column), TensorType::F32, n,
                    head_dim, static_cast<std::size_t>(d) * sizeof(float));
            } else {
                head_values_[static_cast<std::size_t>(head)].pack_columns(act_.v + column, n,
                                                                          head_dim, d);
            }
        });
    }
    // Starts once the packing is done, since each block reads the whole of its head's keys and
    // values. With 16 blocks, task 37 is head 2, block 5, rows from 480. Tasks write separate rows
    // or columns of attended, so no lock is needed.
    pool_.run(static_cast<int>(heads * blocks), [&](int task) {
        const int64_t head = task / blocks;
        const int64_t r0 = (task % blocks) * kQueryBlock;
        const int64_t rows = std::min(kQueryBlock, n - r0);
        // Kept by each thread between tasks, so that a block of 96 x 1500 scores is not allocated
        // anew each time.
        thread_local std::vector<float> scores;
        scores.resize(size(rows, n));
        const int64_t column = head * head_dim;
        const float* q = act_.q + r0 * d + column;
        float* out = act_.attended + r0 * d + column;
        if (own_product) {
            const auto at = static_cast<std::size_t>(head);
            gemm::multiply(rows, q, d, scale, head_keys_[at], scores.data(), n, false);
            gemm::softmax_rows(scores.data(), rows, n, n);
            gemm::multiply(rows, scores.data(), n, 1.0f, head_values_[at], out, d, false);
            return;
        }
        blas::gemm_nt(rows, n, head_dim, scale, q, d, act_.k + column, d, 0.0f, scores.data(), n);
        softmax_rows(scores.data(), rows, n);
        blas::gemm_nn(rows, head_dim, n, 1.0f, scores.data(), n, act_.v + column, d, 0.0f, out, d);
    });
}

}  // namespace wim_dax::stt::engines::whisper_ggml
