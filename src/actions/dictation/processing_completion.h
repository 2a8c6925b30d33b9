#pragma once

#include <memory>

#include "actions/dictation/transcription_coordinator.h"

namespace wim_dax::actions {

// Carried by one pipeline run: tells the coordinator once, when released or dropped, that the
// run has ended.
class ProcessingCompletion {
public:
    ProcessingCompletion() = default;
    explicit ProcessingCompletion(std::shared_ptr<TranscriptionCoordinator> coordinator)
        : coordinator_(std::move(coordinator)) {}
    ProcessingCompletion(ProcessingCompletion&&) noexcept = default;
    ProcessingCompletion& operator=(ProcessingCompletion&& other) noexcept;
    ProcessingCompletion(const ProcessingCompletion&) = delete;
    ProcessingCompletion& operator=(const ProcessingCompletion&) = delete;
    ~ProcessingCompletion() { release(); }

    void release();

private:
    std::shared_ptr<TranscriptionCoordinator> coordinator_;
};

}  // namespace wim_dax::actions
