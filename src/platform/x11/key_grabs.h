#pragma once

// Passive key grabs on the root window that hold whatever state the lock keys are in.

#include <cstdint>
#include <expected>
#include <string>

#include <X11/Xlib.h>

#include "platform/keyboard/shortcut_refusal.h"

namespace wim_dax::platform::x11 {

enum class GrabMode { Async, Sync };

// The modifier bit that NumLock sets on this server (usually Mod2).
unsigned int numlock_mask(::Display* display);

// Grabs the key with these modifiers, and with Lock, NumLock or both added. Fails with the
// reason when the server refuses, taken when another client holds the combination; nothing
// stays grabbed then.
std::expected<void, keyboard::ShortcutRefusal> grab_key(::Display* display, unsigned int keycode,
                                                        unsigned int modifiers, GrabMode mode);
void ungrab_key(::Display* display, unsigned int keycode, unsigned int modifiers);

}  // namespace wim_dax::platform::x11
