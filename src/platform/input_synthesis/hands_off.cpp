#include "platform/input_synthesis/hands_off.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/input_synthesis/input_synthesis.h"
#include "platform/log/log.h"

namespace wim_dax::input_synthesis {
namespace {

constexpr std::string_view kLogTarget = "input_synthesis";

bool still_down(const std::optional<HeldKeys>& held, std::uint32_t code) {
    return held && std::ranges::find(held->modifiers, code) != held->modifiers.end();
}

}  // namespace

std::optional<HeldKeys> wait_for_hands_off(const std::function<std::optional<HeldKeys>()>& held_now,
                                           HandsOffClock::time_point deadline) {
    const auto started = HandsOffClock::now();
    for (bool waited = false;; waited = true) {
        auto held = held_now();
        if (!held || held->none()) {
            if (waited)
                log::info(kLogTarget, "Waited {} ms for the keys to be let go",
                          std::chrono::duration_cast<std::chrono::milliseconds>(
                              HandsOffClock::now() - started)
                              .count());
            return std::nullopt;
        }
        if (HandsOffClock::now() >= deadline)
            return held;
        std::this_thread::sleep_for(kHandsOffPoll);
    }
}

HandsOff HandsOff::take(InputSynthesis& synthesis, HandsOffClock::time_point deadline) {
    HandsOff taken;
    const auto held = wait_for_hands_off([&] { return synthesis.held_keys(); }, deadline);
    if (!held)
        return taken;
    taken.synthesis_ = &synthesis;
    // A key other than a modifier keeps the keys from the window whatever else is let go, and
    // letting go of the modifiers of a shortcut still held would end its hold.
    if (!held->others.empty()) {
        taken.keys_held_ = true;
        log::info(kLogTarget, "A key was still held when key work could wait no longer");
        return taken;
    }
    // A release only lets go of what the synthetic device holds; a key the user holds on a
    // keyboard of their own stays down, and is then never pressed again by us.
    for (const std::uint32_t code : held->modifiers) {
        if (auto released = synthesis.release(RawKey{code}); !released)
            log::warn(kLogTarget, "Key {} could not be let go: {}", code, released.error());
    }
    const auto after = synthesis.held_keys();
    for (const std::uint32_t code : held->modifiers) {
        if (!still_down(after, code))
            taken.lifted_.push_back(code);
    }
    taken.keys_held_ = after && !after->none();
    log::info(kLogTarget,
              "Modifiers were still held when key work could wait no longer: {} let go for the "
              "keys sent, {} key(s) still down",
              taken.lifted_.size(), after ? after->modifiers.size() + after->others.size() : 0);
    return taken;
}

HandsOff::~HandsOff() {
    restore();
}

HandsOff::HandsOff(HandsOff&& other) noexcept
    : synthesis_(std::exchange(other.synthesis_, nullptr)),
      lifted_(std::exchange(other.lifted_, {})),
      keys_held_(other.keys_held_) {}

HandsOff& HandsOff::operator=(HandsOff&& other) noexcept {
    if (this != &other) {
        restore();
        synthesis_ = std::exchange(other.synthesis_, nullptr);
        lifted_ = std::exchange(other.lifted_, {});
        keys_held_ = other.keys_held_;
    }
    return *this;
}

void HandsOff::restore() {
    if (synthesis_ == nullptr)
        return;
    for (auto code = lifted_.rbegin(); code != lifted_.rend(); ++code) {
        if (auto pressed = synthesis_->press(RawKey{*code}); !pressed)
            log::warn(kLogTarget, "Key {} could not be pressed again: {}", *code, pressed.error());
    }
    lifted_.clear();
    synthesis_ = nullptr;
}

}  // namespace wim_dax::input_synthesis
