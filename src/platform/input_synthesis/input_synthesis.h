#pragma once

// Synthetic keyboard input into the focused application. One instance per process, shared as
// `InputSynthesisState`: whoever sends a key sequence holds its mutex, so the keystrokes of a
// paste and of a selection capture never interleave, and waits for the user's hands first (see
// hands_off.h).

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/input_synthesis/hands_off.h"

namespace wim_dax::input_synthesis {

enum class NamedKey { Command, Shift, Control, Return, Insert };

// A key by its position on the keyboard (an X keycode), not by the character it types.
struct RawKey {
    std::uint32_t code = 0;
    bool operator==(const RawKey&) const = default;
};

// X keycodes of the V and C key positions: Control plus these pastes and copies whatever the
// layout prints on them.
inline constexpr RawKey kVKey{55};
inline constexpr RawKey kCKey{54};

using Key = std::variant<NamedKey, RawKey>;

struct PointerPosition {
    int x = 0;
    int y = 0;
    bool operator==(const PointerPosition&) const = default;
};

class InputSynthesis {
public:
    virtual ~InputSynthesis() = default;
    virtual std::expected<void, std::string> press(Key key) = 0;
    virtual std::expected<void, std::string> release(Key key) = 0;
    // Press, then release.
    virtual std::expected<void, std::string> click(Key key) {
        auto pressed = press(key);
        if (!pressed)
            return pressed;
        return release(key);
    }
    // Types `text` as Unicode input; an empty text types nothing.
    virtual std::expected<void, std::string> type_text(std::string_view text) = 0;
    // The mouse pointer on the root window, in pixels from the top left; none when unknown.
    virtual std::optional<PointerPosition> pointer_position() = 0;
    // Whether keys sent now reach the application in front. Some desktops let no program send
    // keys into other applications, or not before the user allowed it; a paste then leaves
    // the text on the clipboard for the user.
    virtual bool reaches_front_app() { return true; }
    // The keys held down on the keyboard now; none where the desktop tells no program (a
    // Wayland compositor keeps the keyboard to itself).
    virtual std::optional<HeldKeys> held_keys() { return std::nullopt; }
};

using InputSynthesisFactory =
    std::function<std::expected<std::unique_ptr<InputSynthesis>, std::string>()>;

// A factory that opens a `Synthesis` (with its static `open()`), failing with the reason.
template <typename Synthesis>
InputSynthesisFactory opening_factory() {
    return []() -> std::expected<std::unique_ptr<InputSynthesis>, std::string> {
        auto synthesis = Synthesis::open();
        if (!synthesis)
            return std::unexpected("Failed to initialize input synthesis: " + synthesis.error());
        return std::unique_ptr<InputSynthesis>(std::move(*synthesis));
    };
}

// The shared instance, created on first use by the factory the application installs.
class InputSynthesisState {
public:
    explicit InputSynthesisState(InputSynthesisFactory factory) : factory_(std::move(factory)) {}

    // The keys are this holder's until it ends; the modifiers it let go of are pressed again
    // first.
    class Guard {
    public:
        InputSynthesis& operator*() const { return *synthesis_; }
        InputSynthesis* operator->() const { return synthesis_; }
        // Whether a key stayed held past the deadline: keys sent now would not reach the
        // application in front as meant.
        bool keys_held() const { return hands_off_.keys_held(); }

    private:
        friend class InputSynthesisState;
        Guard(std::unique_lock<std::mutex> lock, InputSynthesis* synthesis, HandsOff hands_off = {})
            : lock_(std::move(lock)), synthesis_(synthesis), hands_off_(std::move(hands_off)) {}
        std::unique_lock<std::mutex> lock_;
        InputSynthesis* synthesis_;
        HandsOff hands_off_;  // after the lock, so that it is undone while the lock is held
    };

    // Locks the state for sending keys; the instance is created first when there is none yet.
    // Waits for the user to let go of every key, at most until `hands_off_by`. Fails with the
    // creation's error text.
    std::expected<Guard, std::string> lock(
        HandsOffClock::time_point hands_off_by = HandsOffClock::now() + kHandsOffLimit) {
        std::unique_lock lock(mutex_);
        if (auto created = create(); !created)
            return std::unexpected(created.error());
        auto hands_off = HandsOff::take(*synthesis_, hands_off_by);
        return Guard(std::move(lock), synthesis_.get(), std::move(hands_off));
    }

    // Waits for the user to let go of every key, at most until `hands_off_by`, without keeping
    // the keys meanwhile: for a thread that hands key work on to another, such as the main
    // thread, which should not wait.
    void wait_for_hands_off(HandsOffClock::time_point hands_off_by) {
        input_synthesis::wait_for_hands_off(
            [this]() -> std::optional<HeldKeys> {
                std::lock_guard lock(mutex_);
                if (!create())
                    return std::nullopt;
                return synthesis_->held_keys();
            },
            hands_off_by);
    }

    // Locks the state only when the instance exists already; never creates one, never waits.
    std::optional<Guard> lock_existing() {
        std::unique_lock lock(mutex_);
        if (!synthesis_)
            return std::nullopt;
        return Guard(std::move(lock), synthesis_.get());
    }

private:
    // With the mutex held.
    std::expected<void, std::string> create() {
        if (synthesis_)
            return {};
        auto created = factory_();
        if (!created)
            return std::unexpected(created.error());
        if (!*created)
            return std::unexpected(std::string("The input synthesis state is not initialized."));
        synthesis_ = std::move(*created);
        return {};
    }

    std::mutex mutex_;
    InputSynthesisFactory factory_;
    std::unique_ptr<InputSynthesis> synthesis_;
};

}  // namespace wim_dax::input_synthesis
