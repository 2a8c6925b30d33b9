#include "stt/engines/whisper_ggml/whisper_ggml.h"

#include <algorithm>
#include <exception>

#include "stt/engines/whisper_ggml/log_mel.h"
#include "stt/engines/whisper_ggml/model_decoding.h"
#include "stt/engines/whisper_ggml/thread_pool.h"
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

std::expected<std::vector<Segment>, RunError> State::full(const FullParams& params,
                                                          std::span<const float> samples) {
    ThreadPool pool(std::max(1, params.n_threads));
    LogMel mel;
    try {
        auto computed = log_mel_spectrogram(samples, model_->mel_filters(),
                                            model_->hparams().n_mels, pool);
        if (!computed) {
            return std::unexpected(RunError{kErrorSpectrogram, computed.error()});
        }
        mel = std::move(*computed);
    } catch (const std::exception& e) {
        return std::unexpected(RunError{kErrorSpectrogram, e.what()});
    }
    try {
        ModelDecoding decoding(*model_, mel, pool);
        return transcribe(decoding, mel.n_len_org, params);
    } catch (const std::exception& e) {
        return std::unexpected(RunError{kErrorDecoder, e.what()});
    }
}

}  // namespace wim_dax::stt::engines::whisper_ggml
