#pragma once

#include <map>
#include <mutex>

#include "platform/global_shortcut/global_shortcut.h"

namespace wim_dax::global_shortcut {

// Keeps the registrations without a keyboard behind them; `press` plays a key event.
class HeadlessGlobalShortcuts final : public GlobalShortcuts {
public:
    std::expected<void, std::string> register_shortcut(std::string_view shortcut,
                                                       ShortcutHandler handler) override;
    std::expected<void, std::string> unregister(std::string_view shortcut) override;
    void unregister_all() override;
    bool is_registered(std::string_view shortcut) const override;

    // Runs the handler of the shortcut; false when it is not registered.
    bool press(std::string_view shortcut, ShortcutState state);

private:
    mutable std::mutex mutex_;
    std::map<std::string, ShortcutHandler, std::less<>> handlers_;
};

}  // namespace wim_dax::global_shortcut
