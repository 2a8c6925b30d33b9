#pragma once

// The desktop's global-shortcut service as the shell back end uses it: parse a combination,
// register it with a handler, remove it, and deliver every press and release to the handler.

#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard/shortcut_refusal.h"

namespace wim_dax::platform::keyboard {

// Core modifier bits (kShiftMask, kControlMask, kMod1Mask, kMod4Mask) and one key symbol.
struct KeyCombination {
    std::uint32_t modifiers = 0;
    std::uint32_t keysym = 0;

    auto operator<=>(const KeyCombination&) const = default;
};

enum class ShortcutState { Pressed, Released };

using ShortcutHandler = std::function<void(const KeyCombination&, ShortcutState)>;

// What the desktop may show of a registration in its own shortcut settings.
struct ShortcutLabel {
    std::string id;  // the binding's id, stable across starts
    std::string description;
};

class GlobalShortcutService {
public:
    virtual ~GlobalShortcutService() = default;

    virtual std::expected<KeyCombination, std::string> parse(std::string_view text) const = 0;
    virtual bool is_registered(const KeyCombination& combination) const = 0;
    // The handler runs on the service's own thread, one press and one release per keystroke.
    virtual std::expected<void, ShortcutRefusal> register_shortcut(
        const KeyCombination& combination, const ShortcutLabel& label, ShortcutHandler handler) = 0;
    virtual std::expected<void, std::string> unregister_shortcut(
        const KeyCombination& combination) = 0;
    // The service's own text of a combination ("Alt+Space").
    virtual std::string text(const KeyCombination& combination) const = 0;
    // Whether a binding may come and go with each recording, as the cancel key does; false
    // where every change of the set is a new request to the desktop.
    virtual bool takes_passing_bindings() const { return true; }
    // Why every registration fails, for a service that takes none; none otherwise.
    virtual std::optional<std::string> refusal() const { return std::nullopt; }
};

}  // namespace wim_dax::platform::keyboard
