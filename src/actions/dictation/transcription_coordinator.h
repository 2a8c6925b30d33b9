#pragma once

// The thread that serialises the start, stop and cancel requests of dictation, as the rest of
// the application reaches it. Registered as application state under this type.

#include <expected>
#include <string>
#include <string_view>

namespace wim_dax::actions {

class TranscriptionCoordinator {
public:
    virtual ~TranscriptionCoordinator() = default;

    // Queues one shortcut event for the coordinator, which runs the binding's action. Returns
    // at once; when the coordinator has ended, the input is dropped (and logged).
    virtual void send_input(std::string_view binding_id, std::string_view shortcut_label,
                            bool pressed, bool push_to_talk) = 0;

    // Returns the coordinator to idle after a cancel; fails when the coordinator has ended.
    virtual std::expected<void, std::string> notify_cancelled(bool recording_was_active) = 0;

    // The dictation pipeline has ended: the coordinator accepts a new start.
    virtual void notify_processing_finished() = 0;
};

}  // namespace wim_dax::actions
