#include "shortcut/tolva_keys/blocking_set.h"

#include <algorithm>

namespace wim_dax::shortcut::tolva_keys {

std::uint64_t BlockingSet::insert(const Hotkey& hotkey) {
    std::unique_lock lock(mutex_);
    hotkeys_.insert(hotkey);
    return changed(lock);
}

std::uint64_t BlockingSet::erase(const Hotkey& hotkey) {
    std::unique_lock lock(mutex_);
    hotkeys_.erase(hotkey);
    return changed(lock);
}

std::uint64_t BlockingSet::changed(std::unique_lock<std::mutex>& lock) {
    const std::uint64_t version = ++version_;
    auto on_change = on_change_;
    lock.unlock();
    if (on_change) {
        on_change();
    }
    return version;
}

bool BlockingSet::matches(Modifiers held, std::optional<Key> key) const {
    std::lock_guard lock(mutex_);
    return std::any_of(hotkeys_.begin(), hotkeys_.end(),
                       [&](const Hotkey& hotkey) { return hotkey.matches(held, key); });
}

std::vector<Hotkey> BlockingSet::hotkeys(std::uint64_t& version) const {
    std::lock_guard lock(mutex_);
    version = version_;
    return {hotkeys_.begin(), hotkeys_.end()};
}

void BlockingSet::follow(std::function<void()> on_change) {
    std::lock_guard lock(mutex_);
    on_change_ = std::move(on_change);
}

void BlockingSet::unfollow() {
    {
        std::lock_guard lock(mutex_);
        on_change_ = nullptr;
    }
    applied_changed_.notify_all();
}

void BlockingSet::mark_applied(std::uint64_t version,
                               std::map<Hotkey, platform::keyboard::ShortcutRefusal> refused) {
    {
        std::lock_guard lock(mutex_);
        applied_ = std::max(applied_, version);
        refused_ = std::move(refused);
    }
    applied_changed_.notify_all();
}

std::optional<platform::keyboard::ShortcutRefusal> BlockingSet::refusal(
    const Hotkey& hotkey) const {
    std::lock_guard lock(mutex_);
    const auto found = refused_.find(hotkey);
    if (found == refused_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool BlockingSet::wait_applied(std::uint64_t version, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return applied_changed_.wait_for(lock, timeout,
                                     [&] { return !on_change_ || applied_ >= version; });
}

}  // namespace wim_dax::shortcut::tolva_keys
