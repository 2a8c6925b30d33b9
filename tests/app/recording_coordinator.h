/*
 * Stands in for the transcription coordinator in tests, appending what it is sent to two lists
 * under one mutex. Both recording calls wake wait_for_inputs, so a test can block while another
 * thread sends. After close(), cancel notices are still recorded but answered with an error.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "actions/dictation/transcription_coordinator.h"

namespace wim_dax::test {

// Compares field by field, so a test can check a whole list of inputs with one ==.
struct CoordinatorInput {
    std::string binding_id;
    std::string shortcut_label;
    bool pressed = false;
    bool push_to_talk = false;
    bool operator==(const CoordinatorInput&) const = default;
};

// Keeps every input and cancel notice it is sent.
class RecordingCoordinator final : public actions::TranscriptionCoordinator {
public:
    void send_input(std::string_view binding_id, std::string_view shortcut_label, bool pressed,
                    bool push_to_talk) override {
        std::lock_guard lock(mutex_);
        inputs_.push_back(
            {std::string(binding_id), std::string(shortcut_label), pressed, push_to_talk});
        changed_.notify_all();
    }

    std::expected<void, std::string> notify_cancelled(bool recording_was_active) override {
        std::lock_guard lock(mutex_);
        cancels_.push_back(recording_was_active);
        changed_.notify_all();
        if (closed_) {
            return std::unexpected(std::string("the coordinator has ended"));
        }
        return {};
    }

    void notify_processing_finished() override {}

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }

    // Returns a copy made under the lock, which later sends cannot change.
    std::vector<CoordinatorInput> inputs() const {
        std::lock_guard lock(mutex_);
        return inputs_;
    }
    std::vector<bool> cancels() const {
        std::lock_guard lock(mutex_);
        return cancels_;
    }

    // `count` is the total since construction, not the number of new inputs; false means the
    // timeout passed with fewer.
    bool wait_for_inputs(std::size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return inputs_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<CoordinatorInput> inputs_;
    std::vector<bool> cancels_;
    bool closed_ = false;
};

}  // namespace wim_dax::test
