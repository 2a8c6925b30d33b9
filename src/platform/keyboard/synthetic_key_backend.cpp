/*
 * Simulates keyboard and mouse input in memory and hands it to listeners through one queue per
 * open source. press_key() puts the event in each queue and, if a source has grabbed the key,
 * waits until that source's decide() says whether the focused window gets it too. The answer has
 * to come from another thread, or the wait runs out. One mutex guards the changing state, and one
 * condition variable serves waiters with different conditions, hence notify_all().
 */
#include "platform/keyboard/synthetic_key_backend.h"

#include <algorithm>

namespace wim_dax::platform::keyboard {
namespace {

using namespace std::chrono_literals;

// How long a press waits for its grab's answer before it goes to the window anyway.
constexpr auto kDecisionTimeout = 2s;

std::uint32_t modifier_mask_of(std::uint32_t keycode) {
    switch (keycode) {
        case 37:
        case 105:
            return kControlMask;
        case 50:
        case 62:
            return kShiftMask;
        case 64:
        case 108:
            return kMod1Mask;
        case 133:
        case 134:
            return kMod4Mask;
        default:
            return 0;
    }
}

}  // namespace

// Reads one Queue that the backend owns. The shared pointer keeps the backend alive as long as the
// source, and the raw `queue_` stays valid until the destructor has close() erase it.
class SyntheticKeyBackend::Source final : public KeyInputSource {
public:
    Source(std::shared_ptr<SyntheticKeyBackend> backend, Queue* queue)
        : backend_(std::move(backend)), queue_(queue) {}
    ~Source() override { backend_->close(queue_); }

    std::expected<std::optional<KeyInput>, std::string> next(
        std::chrono::milliseconds timeout) override {
        std::unique_lock lock(backend_->mutex_);
        backend_->changed_.wait_for(lock, timeout, [&] {
            return !queue_->inputs.empty() || queue_->woken || backend_->disconnected_;
        });
        queue_->woken = false;
        // Queued inputs are handed out before a disconnection is reported. No input and no
        // disconnection means the time ran out or wake() was called.
        if (queue_->inputs.empty()) {
            if (backend_->disconnected_) {
                return std::unexpected(std::string("The synthetic desktop went away"));
            }
            return std::nullopt;
        }
        KeyInput input = queue_->inputs.front();
        queue_->inputs.pop_front();
        backend_->changed_.notify_all();
        return input;
    }

    void wake() override {
        std::lock_guard lock(backend_->mutex_);
        queue_->woken = true;
        backend_->changed_.notify_all();
    }

    std::vector<RefusedGrab> set_grabs(const std::vector<KeyGrab>& grabs) override {
        std::lock_guard lock(backend_->mutex_);
        std::vector<RefusedGrab> refused;
        // The new list replaces the old one whole; a refused grab is reported and not kept.
        queue_->grabs.clear();
        for (const KeyGrab& grab : grabs) {
            if (backend_->options_.taken_grabs.contains(grab)) {
                refused.push_back({grab, {"another client holds the key", true}});
            } else {
                queue_->grabs.insert(grab);
            }
        }
        backend_->changed_.notify_all();
        return refused;
    }

    void decide(bool consume, bool modifier_only) override {
        std::lock_guard lock(backend_->mutex_);
        queue_->decision = std::pair(consume, modifier_only);
        backend_->changed_.notify_all();
    }

private:
    std::shared_ptr<SyntheticKeyBackend> backend_;
    Queue* queue_;
};

SyntheticKeyBackend::SyntheticKeyBackend(SyntheticKeyBackendOptions options)
    : options_(std::move(options)) {}

SyntheticKeyBackend::~SyntheticKeyBackend() = default;

std::expected<std::unique_ptr<KeyInputSource>, std::string> SyntheticKeyBackend::open() {
    if (options_.open_error) {
        return std::unexpected(*options_.open_error);
    }
    if (!options_.input_possible) {
        return std::unexpected(std::string("No desktop input is available"));
    }
    std::lock_guard lock(mutex_);
    auto queue = std::make_unique<Queue>();
    Queue* key = queue.get();
    queues_.emplace(key, std::move(queue));
    // shared_from_this() requires that a shared_ptr already owns the backend, and throws
    // otherwise.
    return std::make_unique<Source>(shared_from_this(), key);
}

void SyntheticKeyBackend::close(Queue* queue) {
    std::lock_guard lock(mutex_);
    queues_.erase(queue);
    // Wakes a press_key() that waits for this source's decision, so it gives up at once.
    changed_.notify_all();
}

std::uint32_t SyntheticKeyBackend::core_modifiers() const {
    std::lock_guard lock(mutex_);
    return core_modifiers_locked();
}

// For callers that already hold `mutex_`, which one thread cannot lock twice. Keys are kept by
// keycode, so with 37 and 105 both down, releasing 37 leaves control set.
std::uint32_t SyntheticKeyBackend::core_modifiers_locked() const {
    std::uint32_t mask = caps_lock_ ? kLockMask : 0;
    for (const auto& [keycode, count] : held_modifier_keys_) {
        if (count > 0) {
            mask |= modifier_mask_of(keycode);
        }
    }
    return mask;
}

void SyntheticKeyBackend::update_modifiers(std::uint32_t keycode, bool down) {
    if (modifier_mask_of(keycode) == 0) {
        return;
    }
    if (down) {
        // Set, not counted up, so one release undoes repeated presses.
        held_modifier_keys_[keycode] = 1;
    } else {
        held_modifier_keys_.erase(keycode);
    }
}

void SyntheticKeyBackend::deliver(const KeyInput& input) {
    for (auto& [key, queue] : queues_) {
        queue->inputs.push_back(input);
    }
    changed_.notify_all();
}

bool SyntheticKeyBackend::press_key(std::uint32_t keycode) {
    std::unique_lock lock(mutex_);
    // Grabs match the modifiers held before this press, while the event carries them after it.
    // With 37 held, pressing 65 looks for {65, kControlMask}; pressing 37 alone looks for {37, 0},
    // though its event already has control set.
    const std::uint32_t before = core_modifiers_locked();
    update_modifiers(keycode, true);
    const KeyInput press{KeyInput::Kind::KeyDown, keycode, core_modifiers_locked()};
    deliver(press);
    if (consumed_key_) {
        return false;  // the keyboard belongs to the grab that consumed the held key
    }
    // Caps Lock is left out so that it does not keep a grab from matching.
    const KeyGrab wanted{keycode, before & ~kLockMask};
    for (auto& [key, queue] : queues_) {
        if (!queue->grabs.contains(wanted)) {
            continue;
        }
        Queue* grabbing = queue.get();
        // Drops an answer left from an earlier press, which would otherwise decide this one.
        grabbing->decision.reset();
        grabbing->inputs.push_back({KeyInput::Kind::GrabbedKeyDown, keycode, before});
        changed_.notify_all();
        // The wait releases the lock, so the source may close meanwhile; contains() compares only
        // the pointer and must come before any use of it.
        changed_.wait_for(lock, kDecisionTimeout, [&] {
            return !queues_.contains(grabbing) || grabbing->decision.has_value();
        });
        if (queues_.contains(grabbing) && grabbing->decision && grabbing->decision->first) {
            // After a full consume, later presses are kept from the window until this key is
            // released. With `modifier_only` just this press is withheld.
            if (!grabbing->decision->second) {
                consumed_key_ = keycode;
            }
            return false;
        }
        // At most one source decides. Leaving here also matters because `queues_` may have changed
        // during the wait, which can make the loop's iterator invalid.
        break;
    }
    window_inputs_.push_back(press);
    return true;
}

bool SyntheticKeyBackend::release_key(std::uint32_t keycode) {
    std::unique_lock lock(mutex_);
    update_modifiers(keycode, false);
    const KeyInput release{KeyInput::Kind::KeyUp, keycode, core_modifiers_locked()};
    deliver(release);
    if (consumed_key_) {
        // Releases of other keys are withheld as well, and only the consumed key's own release
        // ends the hold.
        if (*consumed_key_ == keycode) {
            consumed_key_.reset();
        }
        return false;
    }
    window_inputs_.push_back(release);
    return true;
}

void SyntheticKeyBackend::press_key_unseen(std::uint32_t keycode) {
    std::lock_guard lock(mutex_);
    update_modifiers(keycode, true);
}

void SyntheticKeyBackend::release_key_unseen(std::uint32_t keycode) {
    std::lock_guard lock(mutex_);
    update_modifiers(keycode, false);
}

void SyntheticKeyBackend::press_button(std::uint32_t button) {
    std::lock_guard lock(mutex_);
    deliver({KeyInput::Kind::ButtonDown, button, core_modifiers_locked()});
}

void SyntheticKeyBackend::release_button(std::uint32_t button) {
    std::lock_guard lock(mutex_);
    deliver({KeyInput::Kind::ButtonUp, button, core_modifiers_locked()});
}

void SyntheticKeyBackend::set_caps_lock(bool on) {
    std::lock_guard lock(mutex_);
    caps_lock_ = on;
    deliver({KeyInput::Kind::CapsLockChanged, 66, core_modifiers_locked(), on});
}

void SyntheticKeyBackend::send(KeyInput input) {
    std::lock_guard lock(mutex_);
    deliver(input);
}

void SyntheticKeyBackend::disconnect() {
    std::lock_guard lock(mutex_);
    disconnected_ = true;
    changed_.notify_all();
}

std::vector<KeyInput> SyntheticKeyBackend::window_inputs() const {
    std::lock_guard lock(mutex_);
    return window_inputs_;
}

std::set<KeyGrab> SyntheticKeyBackend::grabs() const {
    std::lock_guard lock(mutex_);
    std::set<KeyGrab> all;
    for (const auto& [key, queue] : queues_) {
        all.insert(queue->grabs.begin(), queue->grabs.end());
    }
    return all;
}

std::size_t SyntheticKeyBackend::open_sources() const {
    std::lock_guard lock(mutex_);
    return queues_.size();
}

bool SyntheticKeyBackend::wait_until_taken(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        // True at once when no source is open. An input counts as taken when next() has removed
        // it, not when it has been handled.
        return std::all_of(queues_.begin(), queues_.end(),
                           [](const auto& entry) { return entry.second->inputs.empty(); });
    });
}

bool SyntheticKeyBackend::wait_for_grabs(const std::set<KeyGrab>& grabs,
                                         std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        // One source must hold exactly this set; grabs(), in contrast, joins the sets of all
        // sources. With no source open this waits out the timeout, even for an empty set.
        return std::any_of(queues_.begin(), queues_.end(),
                           [&](const auto& entry) { return entry.second->grabs == grabs; });
    });
}

}  // namespace wim_dax::platform::keyboard
