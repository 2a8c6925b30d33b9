#include "platform/global_shortcut/headless_global_shortcuts.h"

namespace wim_dax::global_shortcut {

std::expected<void, std::string> HeadlessGlobalShortcuts::register_shortcut(
    std::string_view shortcut, ShortcutHandler handler) {
    std::lock_guard lock(mutex_);
    if (!handlers_.try_emplace(std::string(shortcut), std::move(handler)).second) {
        return std::unexpected("The shortcut " + std::string(shortcut) + " is already registered.");
    }
    return {};
}

std::expected<void, std::string> HeadlessGlobalShortcuts::unregister(std::string_view shortcut) {
    std::lock_guard lock(mutex_);
    const auto it = handlers_.find(shortcut);
    if (it == handlers_.end()) {
        return std::unexpected("The shortcut " + std::string(shortcut) + " is not registered.");
    }
    handlers_.erase(it);
    return {};
}

void HeadlessGlobalShortcuts::unregister_all() {
    std::lock_guard lock(mutex_);
    handlers_.clear();
}

bool HeadlessGlobalShortcuts::is_registered(std::string_view shortcut) const {
    std::lock_guard lock(mutex_);
    return handlers_.contains(shortcut);
}

bool HeadlessGlobalShortcuts::press(std::string_view shortcut, ShortcutState state) {
    ShortcutHandler handler;
    {
        std::lock_guard lock(mutex_);
        const auto it = handlers_.find(shortcut);
        if (it == handlers_.end()) {
            return false;
        }
        handler = it->second;
    }
    handler(shortcut, state);
    return true;
}

}  // namespace wim_dax::global_shortcut
