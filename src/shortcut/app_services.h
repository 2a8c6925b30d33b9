#pragma once

// What the shortcuts reach of the rest of the application: the transcription coordinator, the
// recording manager and the action map, each owned elsewhere and looked up when needed.

#include <map>
#include <memory>
#include <string>

namespace wim_dax::shortcut {

class AppHandle;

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

// What a binding does: `start` on a press, `stop` on a release.
class ShortcutAction {
public:
    virtual ~ShortcutAction() = default;

    virtual void start(AppHandle& app, const std::string& binding_id,
                       const std::string& shortcut) = 0;
    virtual void stop(AppHandle& app, const std::string& binding_id,
                      const std::string& shortcut) = 0;
};

// Action id (the binding id) to its one shared action; built once and never changed.
using ActionMap = std::map<std::string, std::shared_ptr<ShortcutAction>>;

// The action of the binding id `test`: logs each start and stop.
class TestAction final : public ShortcutAction {
public:
    void start(AppHandle& app, const std::string& binding_id, const std::string& shortcut) override;
    void stop(AppHandle& app, const std::string& binding_id, const std::string& shortcut) override;
};

}  // namespace wim_dax::shortcut
