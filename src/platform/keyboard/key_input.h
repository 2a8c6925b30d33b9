#pragma once

// Where the in-app key back end gets its input from: a source that reports every key and button
// of the desktop and can hold back chosen key presses until told whether to consume or pass them.

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard/shortcut_refusal.h"

namespace wim_dax::platform::keyboard {

// The core modifier bits of X (the state the desktop reports beside each key).
inline constexpr std::uint32_t kShiftMask = 1u << 0;
inline constexpr std::uint32_t kLockMask = 1u << 1;
inline constexpr std::uint32_t kControlMask = 1u << 2;
inline constexpr std::uint32_t kMod1Mask = 1u << 3;  // Alt
inline constexpr std::uint32_t kMod4Mask = 1u << 6;  // Super

struct KeyInput {
    enum class Kind {
        KeyDown,
        KeyUp,
        ButtonDown,
        ButtonUp,
        // The caps lock state changed; `caps_lock_on` is the new state.
        CapsLockChanged,
        // A press that matched a grab: the keyboard waits until `decide` is called.
        GrabbedKeyDown,
    };

    Kind kind = Kind::KeyDown;
    std::uint32_t code = 0;            // X keycode, or pointer button number
    std::uint32_t core_modifiers = 0;  // the desktop's modifier bits when the input was read
    bool caps_lock_on = false;

    bool operator==(const KeyInput&) const = default;
};

// A key press to hold back: the keycode with exactly these core modifiers (lock keys aside).
struct KeyGrab {
    std::uint32_t keycode = 0;
    std::uint32_t modifiers = 0;

    auto operator<=>(const KeyGrab&) const = default;
};

struct RefusedGrab {
    KeyGrab grab;
    ShortcutRefusal refusal;

    bool operator==(const RefusedGrab&) const = default;
};

// One connection to the desktop's input, used by one thread; only `wake` may be called from
// another thread.
class KeyInputSource {
public:
    virtual ~KeyInputSource() = default;

    // The next input, or none when `timeout` passed or `wake` was called first. An error
    // means the source is gone for good (for example a lost X connection).
    virtual std::expected<std::optional<KeyInput>, std::string> next(
        std::chrono::milliseconds timeout) = 0;

    // Makes a waiting or the next `next` return at once.
    virtual void wake() = 0;

    // Replaces the set of held-back presses. Returns the grabs the desktop refused, whose
    // presses still reach the focused window (and whatever holds them).
    virtual std::vector<RefusedGrab> set_grabs(const std::vector<KeyGrab>& grabs) = 0;

    // Answers the last GrabbedKeyDown: consume it, or pass it on to the focused window.
    // A consumed modifier press also lets go of the keyboard at once, so that the keys typed
    // while it is held reach the window as usual.
    virtual void decide(bool consume, bool modifier_only) = 0;
};

class KeyInputBackend {
public:
    virtual ~KeyInputBackend() = default;

    // Whether global input can be read at all (false without an X11 desktop).
    virtual bool global_input_possible() = 0;

    // Opens a source; called on the thread that will use it. The error text says what failed
    // and what to check.
    virtual std::expected<std::unique_ptr<KeyInputSource>, std::string> open() = 0;
};

}  // namespace wim_dax::platform::keyboard
