#pragma once

// The desktop's global-shortcut service on Wayland desktops whose portal offers GlobalShortcuts
// (KDE, GNOME 48 and later). Each binding is bound by its id with its combination as the
// preferred trigger; the desktop may let the user choose another. Activated is the press and
// Deactivated the release, so holding a binding works as on X11.
//
// The portal binds a whole set per session, and may ask the user about it: changes are
// gathered for a moment and then bound together in a new session, on a thread of its own.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/keyboard/global_shortcut_service.h"
#include "platform/portal/portal_bus.h"
#include "platform/threads/thread.h"

namespace wim_dax::platform::keyboard {

struct PortalShortcutOptions {
    // Changes closer together than this are bound together.
    std::chrono::milliseconds quiet_time{150};
    // The desktop may ask the user before it answers.
    std::chrono::milliseconds answer_limit = std::chrono::minutes(2);
};

class PortalShortcutService final : public GlobalShortcutService {
public:
    static std::expected<std::unique_ptr<PortalShortcutService>, std::string> start(
        std::shared_ptr<portal::PortalBus> bus, PortalShortcutOptions options = {});
    ~PortalShortcutService() override;

    std::expected<KeyCombination, std::string> parse(std::string_view text) const override;
    bool is_registered(const KeyCombination& combination) const override;
    std::expected<void, ShortcutRefusal> register_shortcut(const KeyCombination& combination,
                                                           const ShortcutLabel& label,
                                                           ShortcutHandler handler) override;
    std::expected<void, std::string> unregister_shortcut(
        const KeyCombination& combination) override;
    std::string text(const KeyCombination& combination) const override;
    bool takes_passing_bindings() const override { return false; }

    // The preferred trigger of a combination in the portal's notation ("CTRL+ALT+space").
    static std::string trigger(const KeyCombination& combination);

private:
    struct Binding {
        KeyCombination combination;
        ShortcutLabel label;
        ShortcutHandler handler;
    };

    PortalShortcutService(std::shared_ptr<portal::PortalBus> bus, PortalShortcutOptions options);
    void run();
    void bind(const std::map<std::string, Binding>& bindings);
    void deliver(GVariant* arguments, ShortcutState state);

    std::shared_ptr<portal::PortalBus> bus_;
    PortalShortcutOptions options_;
    portal::PortalBus::Subscription activated_;
    portal::PortalBus::Subscription deactivated_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Binding> bindings_;  // by binding id
    std::uint64_t generation_ = 0;             // counts changes of `bindings_`
    bool stopping_ = false;
    std::string session_;  // the session of the last binding; touched by the binding thread
    threads::Thread thread_;
};

}  // namespace wim_dax::platform::keyboard
