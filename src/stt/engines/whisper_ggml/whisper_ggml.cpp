/*
 * Runs one transcription from samples to segments: the worker pool is enlarged, the spectrogram
 * computed into mel_, and the window loop run over the decoding object, which is built on the
 * first call and kept. Failures of either stage, thrown or returned, reach the caller as a
 * RunError.
 */
#include "stt/engines/whisper_ggml/whisper_ggml.h"

#include <algorithm>
#include <exception>

#include "stt/engines/cpu_math/thread_pool.h"
#include "stt/engines/whisper_ggml/log_mel.h"
#include "stt/engines/whisper_ggml/model_decoding.h"
#include "stt/engines/whisper_ggml/transcriber.h"

namespace wim_dax::stt::engines::whisper_ggml {

FullParams default_full_params(SamplingStrategy strategy) {
    FullParams params;
    params.strategy = strategy;
    if (strategy == SamplingStrategy::Greedy) {
        params.best_of = 5;
    } else {
        params.beam_size = 5;
    }
    return params;
}

State::State(std::shared_ptr<const Model> model)
    : model_(std::move(model)),
      pool_(std::make_unique<ThreadPool>(1)),
      mel_(std::make_unique<LogMel>()) {}

// Defined here because the header only forward-declares the types behind the unique_ptr members,
// and destroying or moving those needs them complete.
State::~State() = default;
State::State(State&&) noexcept = default;
State& State::operator=(State&&) noexcept = default;

std::expected<std::vector<Segment>, RunError> State::full(const FullParams& params,
                                                          std::span<const float> samples) {
    // A thread count of zero or below still runs, on one thread.
    pool_->resize(std::max(1, params.n_threads));
    // The workers, the spectrogram and the tokens' caches live only for this call; what is
    // sized for the model alone (the encoder's and the cross-attention's buffers) stays.
    struct Release {
        // Declared before both try blocks, so its destructor runs on each way out, errors
        // included. decoding_ is still null if the first spectrogram fails.
        State& state;
        ~Release() {
            state.pool_->resize(1);
            state.mel_->data = {};
            if (state.decoding_) {
                state.decoding_->release_tokens();
            }
        }
    } release{*this};
    try {
        auto computed =
            log_mel_spectrogram(samples, model_->mel_filters(), model_->hparams().n_mels, *pool_);
        if (!computed) {
            return std::unexpected(RunError{kErrorSpectrogram, computed.error()});
        }
        *mel_ = std::move(*computed);
    } catch (const std::exception& e) {
        return std::unexpected(RunError{kErrorSpectrogram, e.what()});
    }
    try {
        // Receives the objects behind mel_ and pool_ once, so later calls refill and resize those
        // same objects rather than replace the pointers.
        if (!decoding_) {
            decoding_ = std::make_unique<ModelDecoding>(*model_, *mel_, *pool_);
        }
        return transcribe(*decoding_, mel_->n_len_org, params);
    } catch (const std::exception& e) {
        return std::unexpected(RunError{kErrorDecoder, e.what()});
    }
}

}  // namespace wim_dax::stt::engines::whisper_ggml
