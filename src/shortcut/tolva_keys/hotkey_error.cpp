/*
 * Turns the error kinds of the key package into the sentences users read. The kind picks the
 * sentence, and kinds that carry a payload add it after a fixed prefix. HotkeyNotFound is built
 * from the stored id instead, by way of the id's own debug text.
 */
#include "shortcut/tolva_keys/hotkey_error.h"

#include <fmt/core.h>

namespace wim_dax::shortcut::tolva_keys {

std::string HotkeyId::debug() const {
    return fmt::format("HotkeyId({})", value);
}

// Kinds without a payload in their sentence ignore payload_, so any detail a caller wants shown
// must go with a kind that prints it.
std::string HotkeyError::text() const {
    switch (kind_) {
        case Kind::Io:
            return "IO error: " + payload_;
        case Kind::AccessibilityNotGranted:
            // No display to grab keys on: the Linux counterpart of a missing permission.
            return "Global shortcuts need an X11 desktop: no X display is available to Wim Dax "
                   "(Wayland sessions do not allow global key grabs). Bind a shortcut in the "
                   "desktop's own keyboard settings to run \"wim_dax --toggle-transcription\" "
                   "instead";
        case Kind::EventTapCreation:
            return "Failed to create event tap: " + payload_;
        case Kind::RunLoopSource:
            return "Failed to create run loop source";
        case Kind::HotkeyNotFound:
            // For id 3 this gives "Hotkey with id HotkeyId(3) not found".
            return "Hotkey with id " + id_.debug() + " not found";
        case Kind::AlreadyRegistered:
            return "Hotkey already registered: " + payload_;
        case Kind::EventLoopNotRunning:
            return "Event loop not running";
        case Kind::Timeout:
            return "Operation timed out";
        case Kind::RecordingFailed:
            return "Failed to start recording";
        case Kind::Platform:
            return "Platform error: " + payload_;
        case Kind::EmptyHotkey:
            return "Hotkey cannot be empty (must have at least a key or modifiers)";
        case Kind::InvalidFormat:
            return "Invalid hotkey format: " + payload_;
        case Kind::UnknownKey:
            return "Unknown key: " + payload_;
        case Kind::UnknownModifier:
            return "Unknown modifier: " + payload_;
        case Kind::MutexPoisoned:
            return "Internal error: Mutex poisoned";
    }
    // Reached only when kind_ holds none of the listed values. With no default case above, a
    // compiler that checks switches can point out a new Kind that has no text yet.
    return {};
}

}  // namespace wim_dax::shortcut::tolva_keys
