/*
 * Lends a kept state or a new one, and takes it back when its lease ends. The mutex guards kept_
 * and states_ only: building and freeing a state happen outside it, so neither holds up another
 * transcription.
 */
#include "stt/engines/whisper_ggml/state_pool.h"

#include <malloc.h>

namespace wim_dax::stt::engines::whisper_ggml {

StatePool::Lease::Lease(StatePool& pool, std::unique_ptr<State> state)
    : pool_(&pool), state_(std::move(state)) {}

StatePool::Lease::~Lease() {
    // A lease that was moved from holds no state and must not give one back.
    if (state_) {
        pool_->give_back(std::move(state_));
    }
}

StatePool::StatePool(std::shared_ptr<const Model> model) : model_(std::move(model)) {}

StatePool::Lease StatePool::lend() {
    {
        const std::lock_guard lock(mutex_);
        if (kept_) {
            return Lease(*this, std::move(kept_));
        }
    }
    auto state = std::make_unique<State>(model_);
    const std::lock_guard lock(mutex_);
    // Counted after construction, so a constructor that throws leaves the count right.
    ++states_;
    return Lease(*this, std::move(state));
}

int StatePool::states() const {
    const std::lock_guard lock(mutex_);
    return states_;
}

void StatePool::give_back(std::unique_ptr<State> state) {
    {
        const std::lock_guard lock(mutex_);
        if (!kept_) {
            kept_ = std::move(state);
            return;
        }
        --states_;
    }
    state.reset();
    // Some of its buffers came from the heap, whose freed pages the allocator would keep.
    ::malloc_trim(0);
}

}  // namespace wim_dax::stt::engines::whisper_ggml
