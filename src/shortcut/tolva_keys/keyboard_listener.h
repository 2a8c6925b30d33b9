#pragma once

// The lowest layer of the key package: reads every key, modifier and button of the desktop on a
// thread of its own, tracks the modifiers held (each side apart), delivers KeyboardEvents on an
// unbounded channel and swallows the key presses of the hotkeys of an optional blocking set.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

#include "platform/keyboard/key_input.h"
#include "platform/threads/channel.h"
#include "shortcut/tolva_keys/blocking_set.h"
#include "shortcut/tolva_keys/hotkey_error.h"
#include "shortcut/tolva_keys/keyboard_event.h"

namespace wim_dax::shortcut::tolva_keys {

class KeyboardListener {
public:
    // Returns once the desktop's input is being read. Fails with AccessibilityNotGranted when
    // no global input is possible here (before any thread starts), or with EventTapCreation
    // carrying what went wrong.
    static std::expected<KeyboardListener, HotkeyError> create(
        std::shared_ptr<BlockingSet> blocking,
        std::shared_ptr<platform::keyboard::KeyInputBackend> backend);

    KeyboardListener(KeyboardListener&&) noexcept;
    KeyboardListener& operator=(KeyboardListener&&) noexcept;
    // Stops reading and waits for the thread to end.
    ~KeyboardListener();

    // The next event if one is waiting; none also once the thread has ended.
    std::optional<KeyboardEvent> try_recv();
    // Waits up to `timeout`; Closed once the thread has ended and every event was taken.
    std::expected<KeyboardEvent, threads::RecvError> recv_timeout(
        std::chrono::milliseconds timeout);

private:
    struct Impl;
    explicit KeyboardListener(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace wim_dax::shortcut::tolva_keys
