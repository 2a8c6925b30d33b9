#include "platform/keyboard/headless_shortcut_service.h"

#include "platform/keyboard/shortcut_text.h"

namespace wim_dax::platform::keyboard {

std::expected<KeyCombination, std::string> HeadlessShortcutService::parse(
    std::string_view text) const {
    return parse_shortcut_text(text);
}

bool HeadlessShortcutService::is_registered(const KeyCombination& combination) const {
    std::lock_guard lock(mutex_);
    return handlers_.contains(combination);
}

std::expected<void, ShortcutRefusal> HeadlessShortcutService::register_shortcut(
    const KeyCombination& combination, const ShortcutLabel&, ShortcutHandler handler) {
    if (refusal_) {
        return std::unexpected(ShortcutRefusal{*refusal_});
    }
    std::lock_guard lock(mutex_);
    handlers_[combination] = std::move(handler);
    return {};
}

std::expected<void, std::string> HeadlessShortcutService::unregister_shortcut(
    const KeyCombination& combination) {
    std::lock_guard lock(mutex_);
    handlers_.erase(combination);
    return {};
}

std::string HeadlessShortcutService::text(const KeyCombination& combination) const {
    return shortcut_text(combination);
}

bool HeadlessShortcutService::fire(const KeyCombination& combination, ShortcutState state) {
    ShortcutHandler handler;
    {
        std::lock_guard lock(mutex_);
        const auto found = handlers_.find(combination);
        if (found == handlers_.end()) {
            return false;
        }
        handler = found->second;
    }
    handler(combination, state);
    return true;
}

bool HeadlessShortcutService::fire(std::string_view text, ShortcutState state) {
    const auto combination = parse(text);
    return combination && fire(*combination, state);
}

std::vector<KeyCombination> HeadlessShortcutService::registered() const {
    std::lock_guard lock(mutex_);
    std::vector<KeyCombination> all;
    for (const auto& [combination, handler] : handlers_) {
        all.push_back(combination);
    }
    return all;
}

}  // namespace wim_dax::platform::keyboard
