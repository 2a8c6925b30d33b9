#pragma once

// What the shortcuts reach of the rest of the application: the transcription coordinator, the
// recording manager and the action map, each owned elsewhere and looked up when needed.

#include <string>
#include <string_view>

namespace wim_dax::shortcut {

// Orders dictation starts, stops and cancels on a thread of its own.
class TranscriptionCoordinator {
public:
    virtual ~TranscriptionCoordinator() = default;

    // Queues one input without waiting.
    virtual void send_input(const std::string& binding_id, const std::string& shortcut,
                            bool is_pressed, bool push_to_talk) = 0;
};

class AudioRecordingManager {
public:
    virtual ~AudioRecordingManager() = default;

    // The recording flag, read without a lock.
    virtual bool is_recording() const = 0;
};

// The action map as the shortcuts reach it. The map itself belongs to the dictation actions,
// which run each entry with the application they know; this is only the way in.
class ShortcutActions {
public:
    virtual ~ShortcutActions() = default;

    // Whether the map holds an action for exactly this id.
    virtual bool contains(std::string_view binding_id) const = 0;
    // The action's `start` for a press, its `stop` for a release, on the calling thread.
    virtual void run(const std::string& binding_id, const std::string& shortcut,
                     bool is_pressed) = 0;
};

}  // namespace wim_dax::shortcut
