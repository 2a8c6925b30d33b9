#pragma once

// The decoding states of one model, lent one per transcription. A state is large (the
// cross-attention keys and values of every layer, the encoder's activations: 170 MiB for Whisper
// Small), and the engines that share a model, the dictation's and the file transcription's,
// take turns far more often than they overlap: one state is kept between transcriptions, and a
// second one made for an overlapping transcription is freed when it is given back.

#include <memory>
#include <mutex>

#include "stt/engines/whisper_ggml/whisper_ggml.h"

namespace wim_dax::stt::engines::whisper_ggml {

class StatePool {
public:
    // A state for one transcription; given back to its pool when the lease ends.
    class Lease {
    public:
        Lease(StatePool& pool, std::unique_ptr<State> state);
        ~Lease();
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;

        State& operator*() const { return *state_; }
        State* operator->() const { return state_.get(); }

    private:
        StatePool* pool_;
        std::unique_ptr<State> state_;
    };

    explicit StatePool(std::shared_ptr<const Model> model);

    const Model& model() const { return *model_; }

    // The kept state when no transcription has it, else a new one.
    Lease lend();

    // The states that exist now, lent out or kept.
    int states() const;

private:
    void give_back(std::unique_ptr<State> state);

    std::shared_ptr<const Model> model_;
    mutable std::mutex mutex_;
    std::unique_ptr<State> kept_;
    int states_ = 0;
};

}  // namespace wim_dax::stt::engines::whisper_ggml
