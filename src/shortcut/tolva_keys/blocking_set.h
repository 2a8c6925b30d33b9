#pragma once

// The hotkeys whose key events a listener swallows. Its owner changes it at any time; the
// listener follows each change (on X11 by grabbing the keys) and reports when it has.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/keyboard/shortcut_refusal.h"
#include "shortcut/tolva_keys/hotkey.h"

namespace wim_dax::shortcut::tolva_keys {

class BlockingSet {
public:
    // Each returns the version of the set after the change.
    std::uint64_t insert(const Hotkey& hotkey);
    std::uint64_t erase(const Hotkey& hotkey);

    // True when some hotkey of the set has this key and its modifiers accept `held`.
    bool matches(Modifiers held, std::optional<Key> key) const;

    std::vector<Hotkey> hotkeys(std::uint64_t& version) const;

    // The listener that follows the set; `on_change` runs after every change, on the
    // changing thread. One follower at a time; `unfollow` releases everyone waiting.
    void follow(std::function<void()> on_change);
    void unfollow();
    // `refused`: the hotkeys whose presses the desktop would not hold back, and why.
    void mark_applied(std::uint64_t version,
                      std::map<Hotkey, platform::keyboard::ShortcutRefusal> refused = {});
    // Waits until the follower has applied `version`; true at once when nobody follows.
    bool wait_applied(std::uint64_t version, std::chrono::milliseconds timeout) const;
    // Why the follower could not hold the hotkey back when it last applied the set.
    std::optional<platform::keyboard::ShortcutRefusal> refusal(const Hotkey& hotkey) const;

private:
    std::uint64_t changed(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    mutable std::condition_variable applied_changed_;
    std::set<Hotkey> hotkeys_;
    std::uint64_t version_ = 0;
    std::uint64_t applied_ = 0;
    std::map<Hotkey, platform::keyboard::ShortcutRefusal> refused_;
    std::function<void()> on_change_;
};

}  // namespace wim_dax::shortcut::tolva_keys
