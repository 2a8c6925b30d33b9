#pragma once

#include <optional>

#include "shortcut/tolva_keys/key.h"
#include "shortcut/tolva_keys/modifiers.h"

namespace wim_dax::shortcut::tolva_keys {

// One key, modifier or button event as a listener delivers it.
struct KeyboardEvent {
    // For a modifier key's press or release, the single flag of that key.
    std::optional<Modifiers> changed_modifier;
    // The modifiers held after the event.
    Modifiers modifiers;
    // None for modifier changes.
    std::optional<Key> key;
    bool is_key_down = false;

    bool operator==(const KeyboardEvent&) const = default;
};

}  // namespace wim_dax::shortcut::tolva_keys
