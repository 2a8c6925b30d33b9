/*
 * Keeps the times of the latest Enter without Shift and of the latest deletion or cut, fed by a
 * background thread that reads key events. start() spawns the thread, listen() receives the
 * events, note() stamps the shared state, and the two getters read it back under the same mutexes.
 * The state and both flags are held by shared pointers that the thread copies, so they live as
 * long as it does. The destructor clears the running flag and then joins.
 */
#include "correction_tracker/recent_input_tracker.h"

#include <string>
#include <thread>
#include <utility>

#include "platform/log/log.h"
#include "shortcut/tolva_keys/keyboard_listener.h"

namespace wim_dax::correction_tracker {
namespace {

using namespace std::chrono_literals;
using shortcut::tolva_keys::Key;
using shortcut::tolva_keys::KeyboardEvent;
using shortcut::tolva_keys::Modifiers;

constexpr std::string_view kLog = "wim_dax::correction_tracker";
constexpr auto kIdlePause = 10ms;

// An event without a key gives an empty name, which matches none of the names note() compares
// with.
std::string lower_name(const std::optional<Key>& key) {
    if (!key) {
        return {};
    }
    std::string name(key->name());
    for (char& c : name) {
        // The cast to unsigned char is needed because std::tolower is undefined for a negative
        // char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// Only key presses count, so a press and its release stamp one instant.
void note(const KeyboardEvent& event, RecentInputState& state) {
    if (!event.is_key_down) {
        return;
    }
    const std::string name = lower_name(event.key);
    const bool shift = event.modifiers.intersects(Modifiers::SHIFT);
    const bool command_or_control = event.modifiers.intersects(Modifiers::CMD | Modifiers::CTRL);
    const auto now = std::chrono::steady_clock::now();
    if ((name == "enter" || name == "return") && !shift) {
        std::lock_guard lock(state.enter_mutex);
        state.last_enter_at = now;
    }
    // A plain x is ordinary typing; it counts as a cut only together with Cmd or Ctrl.
    if (name == "backspace" || name == "delete" || (name == "x" && command_or_control)) {
        std::lock_guard lock(state.delete_mutex);
        state.last_delete_at = now;
    }
}

void listen(std::shared_ptr<platform::keyboard::KeyInputBackend> keys,
            std::shared_ptr<RecentInputState> state, std::shared_ptr<std::atomic<bool>> running,
            std::shared_ptr<std::atomic<bool>> started) {
    // An empty blocking set: the listener swallows nothing.
    auto listener = shortcut::tolva_keys::KeyboardListener::create(
        std::make_shared<shortcut::tolva_keys::BlockingSet>(), std::move(keys));
    if (!listener) {
        // On a permission refusal started stays true, so later start() calls return at once. Other
        // failures below reset it, which lets the next start() try again.
        running->store(false);
        // A desktop that lets no application read keys stays so: no retry at each dictation.
        if (listener.error().kind() ==
            shortcut::tolva_keys::HotkeyError::Kind::AccessibilityNotGranted) {
            log::info(kLog,
                      "This desktop lets no application read key presses; corrections are "
                      "learned without noticing Enter or Delete in the field");
            return;
        }
        log::warn(kLog, "Failed to start recent input tracker listener: {}",
                  listener.error().text());
        started->store(false);
        return;
    }
    log::debug(kLog, "Recent input tracker listener started");
    while (running->load()) {
        // The timeout bounds how late a stop is noticed: with no keys pressed, running is looked
        // at again about every 10 ms.
        auto event = listener->recv_timeout(kIdlePause);
        if (event) {
            note(*event, *state);
        } else if (event.error() == threads::RecvError::Closed) {
            // A closed channel has nothing left to wait for, so this pause keeps the loop from
            // spinning until running is cleared.
            std::this_thread::sleep_for(kIdlePause);
        }
    }
    log::debug(kLog, "Recent input tracker listener stopped");
}

}  // namespace

RecentInputTracker::RecentInputTracker(std::shared_ptr<platform::keyboard::KeyInputBackend> keys)
    : keys_(std::move(keys)) {}

RecentInputTracker::~RecentInputTracker() {
    // The flag must be cleared before the join, or the loop in listen() would not end and the join
    // would wait for it.
    running_->store(false);
    std::lock_guard lock(handle_mutex_);
    if (listener_.joinable()) {
        listener_.join();
    }
}

void RecentInputTracker::start() {
    // The exchange tests and claims the flag in one step, so two threads calling together cannot
    // both spawn a listener.
    if (started_->exchange(true)) {
        return;
    }
    // Set before the spawn, since a thread that found the flag false would leave its loop at once.
    running_->store(true);
    auto thread = threads::spawn({.name = "recent-input-tracker"},
                                 [keys = keys_, state = state_, running = running_,
                                  started = started_] { listen(keys, state, running, started); });
    if (!thread) {
        log::warn(kLog, "Failed to start recent input tracker listener: {}", thread.error());
        running_->store(false);
        started_->store(false);
        return;
    }
    std::lock_guard lock(handle_mutex_);
    // The handle of an earlier start whose listener failed can still be joinable. It is let go
    // before being replaced; its thread uses only its own shared pointers, not this object.
    if (listener_.joinable()) {
        listener_.detach();
    }
    listener_ = std::move(*thread);
}

std::optional<MonotonicInstant> RecentInputTracker::last_enter_at() const {
    std::lock_guard lock(state_->enter_mutex);
    return state_->last_enter_at;
}

std::optional<MonotonicInstant> RecentInputTracker::last_delete_at() const {
    std::lock_guard lock(state_->delete_mutex);
    return state_->last_delete_at;
}

}  // namespace wim_dax::correction_tracker
