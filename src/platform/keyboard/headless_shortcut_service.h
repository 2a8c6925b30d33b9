#pragma once

// The global-shortcut service where no desktop can grab keys, and for tests: it parses and
// keeps registrations like the X11 service; presses come from `fire`. With a refusal every
// registration fails with that text.

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/keyboard/global_shortcut_service.h"

namespace wim_dax::platform::keyboard {

class HeadlessShortcutService final : public GlobalShortcutService {
public:
    explicit HeadlessShortcutService(std::optional<std::string> refusal = std::nullopt)
        : refusal_(std::move(refusal)) {}

    std::expected<KeyCombination, std::string> parse(std::string_view text) const override;
    bool is_registered(const KeyCombination& combination) const override;
    std::expected<void, ShortcutRefusal> register_shortcut(const KeyCombination& combination,
                                                           const ShortcutLabel& label,
                                                           ShortcutHandler handler) override;
    std::expected<void, std::string> unregister_shortcut(
        const KeyCombination& combination) override;
    std::string text(const KeyCombination& combination) const override;
    // One that refuses every registration has no use for a binding of a single recording.
    bool takes_passing_bindings() const override { return !refusal_; }
    std::optional<std::string> refusal() const override { return refusal_; }

    // Calls the handler of a registered combination on the calling thread; false when none.
    bool fire(const KeyCombination& combination, ShortcutState state);
    // Parses `text` and fires it.
    bool fire(std::string_view text, ShortcutState state);

    std::vector<KeyCombination> registered() const;

private:
    std::optional<std::string> refusal_;
    mutable std::mutex mutex_;
    std::map<KeyCombination, ShortcutHandler> handlers_;
};

}  // namespace wim_dax::platform::keyboard
