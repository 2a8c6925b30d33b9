#pragma once

// A shortcut of the key package: modifiers and at most one key, read from and written as text.

#include <compare>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shortcut/tolva_keys/hotkey_error.h"
#include "shortcut/tolva_keys/key.h"
#include "shortcut/tolva_keys/modifiers.h"

namespace wim_dax::shortcut::tolva_keys {

struct Hotkey {
    Modifiers modifiers;
    std::optional<Key> key;  // none: a modifier-only shortcut

    // Reads a binding text such as "option+shift+space" or "CtrlLeft+A". Fails with
    // EmptyHotkey, InvalidFormat or UnknownKey.
    static std::expected<Hotkey, HotkeyError> parse(std::string_view text);

    // The canonical text: "Shift+Cmd+K", "F5", "CtrlLeft+OptRight", "(none)".
    std::string display() const;

    // Same key (both none, or equal) and `modifiers.matches(held)`.
    bool matches(Modifiers held, std::optional<Key> pressed) const {
        return key == pressed && modifiers.matches(held);
    }

    bool operator==(const Hotkey&) const = default;
    std::strong_ordering operator<=>(const Hotkey& other) const;
};

}  // namespace wim_dax::shortcut::tolva_keys
