#pragma once

// Shortcuts that reach the application whatever window is in front.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace wim_dax::global_shortcut {

enum class ShortcutState { Pressed, Released };

// Called with the shortcut as it was registered.
using ShortcutHandler = std::function<void(std::string_view shortcut, ShortcutState state)>;

class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;
    // Fails when the shortcut is taken, by this application or another one.
    virtual std::expected<void, std::string> register_shortcut(std::string_view shortcut,
                                                               ShortcutHandler handler) = 0;
    virtual std::expected<void, std::string> unregister(std::string_view shortcut) = 0;
    virtual void unregister_all() = 0;
    virtual bool is_registered(std::string_view shortcut) const = 0;
};

}  // namespace wim_dax::global_shortcut
