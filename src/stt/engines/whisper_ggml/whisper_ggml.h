#pragma once

// Whisper speech recognition on the CPU from ggml model files: load a Model once, then
// transcribe with a State, which holds what one transcription at a time needs.

#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "stt/engines/whisper_ggml/full_params.h"
#include "stt/engines/whisper_ggml/model.h"

namespace wim_dax::stt::engines::cpu_math {
class ThreadPool;
}  // namespace wim_dax::stt::engines::cpu_math

namespace wim_dax::stt::engines::whisper_ggml {

class ModelDecoding;
struct LogMel;
using cpu_math::ThreadPool;

class State {
public:
    explicit State(std::shared_ptr<const Model> model);
    ~State();
    State(State&&) noexcept;
    State& operator=(State&&) noexcept;

    const Model& model() const { return *model_; }

    // Transcribes 16 kHz mono samples. Starts params.n_threads - 1 worker threads for the call;
    // the buffers the model's shape sizes stay for the next call, those the audio sizes do not.
    std::expected<std::vector<Segment>, RunError> full(const FullParams& params,
                                                       std::span<const float> samples);

private:
    std::shared_ptr<const Model> model_;
    std::unique_ptr<ThreadPool> pool_;
    std::unique_ptr<LogMel> mel_;
    std::unique_ptr<ModelDecoding> decoding_;
};

}  // namespace wim_dax::stt::engines::whisper_ggml
