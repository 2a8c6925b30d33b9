/*
 * Ends a pipeline run once: moving the pointer out leaves null, so a second release does nothing.
 */
#include "actions/dictation/processing_completion.h"

namespace wim_dax::actions {

ProcessingCompletion& ProcessingCompletion::operator=(ProcessingCompletion&& other) noexcept {
    if (this != &other) {
        // Ends the run held so far, which overwriting the pointer would lose silently.
        release();
        coordinator_ = std::move(other.coordinator_);
    }
    return *this;
}

void ProcessingCompletion::release() {
    if (const auto coordinator = std::move(coordinator_)) {
        coordinator->notify_processing_finished();
    }
}

}  // namespace wim_dax::actions
