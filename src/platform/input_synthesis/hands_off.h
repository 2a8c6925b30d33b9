#pragma once

// Synthetic keys wait for the user's hands. A shortcut ends a dictation while some of its keys
// are still down: on X11 a key that a client grabbed keeps every key event, synthetic ones
// included, for that client until it is let go, and a modifier still held joins a synthetic
// chord (Ctrl+V with Alt held reaches the window as Ctrl+Alt+V). So key work waits until the
// keyboard is free, at most until a deadline; past it, modifiers held alone are let go for the
// keys sent and pressed again after them, and while any other key stays down nothing is sent.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace wim_dax::input_synthesis {

class InputSynthesis;

// The keys the user holds down, by keycode, modifiers apart.
struct HeldKeys {
    std::vector<std::uint32_t> modifiers;
    std::vector<std::uint32_t> others;
    bool none() const { return modifiers.empty() && others.empty(); }
    bool operator==(const HeldKeys&) const = default;
};

using HandsOffClock = std::chrono::steady_clock;

// How long after a shortcut's stop key work waits for the user to let go of its keys: people let
// go of a chord's keys some tens to hundreds of milliseconds apart.
inline constexpr std::chrono::milliseconds kHandsOffLimit{1500};
// How often the keyboard is asked meanwhile.
inline constexpr std::chrono::milliseconds kHandsOffPoll{10};

// Asks `held_now` until it reports no key held or `deadline` has passed. The keys still held
// then; none when no key is, or the desktop does not tell.
std::optional<HeldKeys> wait_for_hands_off(const std::function<std::optional<HeldKeys>()>& held_now,
                                           HandsOffClock::time_point deadline);

// The keyboard made free for one key sequence: the modifiers it let go of are pressed again
// when it ends.
class HandsOff {
public:
    HandsOff() = default;
    // Waits for the user's hands until `deadline`, then lets go of the modifiers still held.
    static HandsOff take(InputSynthesis& synthesis, HandsOffClock::time_point deadline);
    ~HandsOff();
    HandsOff(HandsOff&& other) noexcept;
    HandsOff& operator=(HandsOff&& other) noexcept;
    HandsOff(const HandsOff&) = delete;
    HandsOff& operator=(const HandsOff&) = delete;

    // Whether a key is still held that would keep or change the keys sent now: they would not
    // reach the application in front as meant, so none should be sent.
    bool keys_held() const { return keys_held_; }
    const std::vector<std::uint32_t>& lifted() const { return lifted_; }

private:
    void restore();

    InputSynthesis* synthesis_ = nullptr;
    std::vector<std::uint32_t> lifted_;
    bool keys_held_ = false;
};

}  // namespace wim_dax::input_synthesis
