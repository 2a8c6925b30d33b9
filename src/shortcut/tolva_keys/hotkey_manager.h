#pragma once

// The top layer of the key package: a registry of hotkeys under numeric ids, matched against a
// listener's events on a thread of its own, reporting one Pressed and one Released per use of
// each. Registered hotkeys are swallowed by the listener.

#include <expected>
#include <map>
#include <memory>
#include <optional>

#include "platform/keyboard/key_input.h"
#include "shortcut/tolva_keys/hotkey.h"
#include "shortcut/tolva_keys/hotkey_error.h"

namespace wim_dax::shortcut::tolva_keys {

enum class HotkeyState : std::uint8_t { Pressed = 0, Released = 1 };

struct HotkeyEvent {
    HotkeyId id;
    HotkeyState state = HotkeyState::Pressed;

    bool operator==(const HotkeyEvent&) const = default;
};

class HotkeyManager {
public:
    // Fails with the listener's error (AccessibilityNotGranted or EventTapCreation).
    static std::expected<HotkeyManager, HotkeyError> create(
        std::shared_ptr<platform::keyboard::KeyInputBackend> backend);

    HotkeyManager(HotkeyManager&&) noexcept;
    HotkeyManager& operator=(HotkeyManager&&) noexcept;
    // Waits for the matching thread and the listener to end.
    ~HotkeyManager();

    // Fails with AlreadyRegistered when the same modifier bits and key are registered. Returns
    // once the listener holds the hotkey's keys back.
    std::expected<HotkeyId, HotkeyError> register_hotkey(const Hotkey& hotkey);
    // Fails with HotkeyNotFound. A hotkey removed while held gets no Released.
    std::expected<void, HotkeyError> unregister_hotkey(HotkeyId id);
    // Why the desktop does not hold the hotkey's presses back (they still reach the focused
    // window); none when it does.
    std::optional<platform::keyboard::ShortcutRefusal> refusal(const Hotkey& hotkey) const;

    std::optional<HotkeyEvent> try_recv();

private:
    struct Impl;
    explicit HotkeyManager(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace wim_dax::shortcut::tolva_keys
