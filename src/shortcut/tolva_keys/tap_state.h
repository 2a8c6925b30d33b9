#pragma once

// What the listener makes of each input of the desktop: the modifiers held (each side on its
// own), the event it reports, and whether a held-back press belongs to a blocked hotkey.

#include <memory>
#include <optional>
#include <vector>

#include "platform/keyboard/key_input.h"
#include "shortcut/tolva_keys/blocking_set.h"
#include "shortcut/tolva_keys/keyboard_event.h"

namespace wim_dax::shortcut::tolva_keys {

struct TapOutcome {
    std::optional<KeyboardEvent> event;
    // Set for a held-back press: true when a blocking hotkey matched, so it is swallowed.
    std::optional<bool> consume;
    bool modifier_only = false;
};

class TapState {
public:
    explicit TapState(std::shared_ptr<const BlockingSet> blocking)
        : blocking_(std::move(blocking)) {}

    TapOutcome handle(const platform::keyboard::KeyInput& input);

    Modifiers tracked() const { return tracked_; }

private:
    // Clears a pair whose desktop flag is absent, and sets the left side of a pair whose
    // flag is present but that is not tracked.
    void resynchronise(std::uint32_t core_modifiers);
    bool blocked(std::optional<Key> key) const;

    std::shared_ptr<const BlockingSet> blocking_;
    Modifiers tracked_;
};

// The key presses X must hold back so that the hotkeys of `hotkeys` can be swallowed: the
// key with the core modifiers of the hotkey's modifier groups, or, for a modifier-only hotkey,
// each of its modifier keys with the core modifiers of the other groups. Hotkeys that X can
// never report (with FN, or on a mouse button) need none.
std::vector<platform::keyboard::KeyGrab> grabs_for(const std::vector<Hotkey>& hotkeys);

}  // namespace wim_dax::shortcut::tolva_keys
