#include "shortcut/shell_backend.h"

#include <algorithm>
#include <vector>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "shortcut/handler.h"

namespace wim_dax::shortcut {
namespace {

namespace kb = platform::keyboard;

constexpr std::string_view kModifierWords[] = {"alt",     "cmd",     "win",    "ctrl",
                                               "meta",    "shift",   "super",  "option",
                                               "control", "command", "windows"};

std::vector<std::string> lower_pieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('+', start);
        const std::string_view piece =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        pieces.push_back(text::to_lower_ascii(text::trim(piece)));
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

bool is_modifier_word(const std::string& piece) {
    return std::find(std::begin(kModifierWords), std::end(kModifierWords), piece) !=
           std::end(kModifierWords);
}

}  // namespace

std::expected<void, std::string> validate_shell_shortcut(const kb::GlobalShortcutService& service,
                                                         std::string_view text) {
    const std::string_view trimmed = text::trim(text);
    if (trimmed.empty()) {
        return std::unexpected(std::string("Shortcut cannot be empty"));
    }
    const auto pieces = lower_pieces(trimmed);
    if (std::any_of(pieces.begin(), pieces.end(), [](const std::string& piece) {
            return piece == "fn" || piece == "function";
        })) {
        return std::unexpected(std::string(
            "The fn key is not supported by the desktop's global shortcuts; use the tolva-keys "
            "keyboard back end for shortcuts with fn"));
    }
    if (std::all_of(pieces.begin(), pieces.end(), is_modifier_word)) {
        return std::unexpected(std::string(
            "Shortcuts of the desktop's global-shortcut service need a main key (letter, number, "
            "F-key, etc.) in addition to modifiers"));
    }
    if (auto parsed = service.parse(text); !parsed) {
        return std::unexpected(
            fmt::format("Failed to parse shortcut '{}': {}", text, parsed.error()));
    }
    return {};
}

std::expected<void, std::string> register_shell_shortcut(AppHandle& app,
                                                         settings::ShortcutBinding binding) {
    kb::GlobalShortcutService& service = app.shortcut_service();
    const std::string& text = binding.current_binding;
    if (auto valid = validate_shell_shortcut(service, text); !valid) {
        log::warn(kLogTarget, "Shortcut '{}' cannot be a global shortcut of the desktop: {}", text,
                  valid.error());
        return valid;
    }
    const auto combination = service.parse(text);
    if (!combination) {
        auto error = fmt::format("Failed to parse shortcut '{}': {}", text, combination.error());
        log::error(kLogTarget, "{}", error);
        return std::unexpected(error);
    }
    if (service.is_registered(*combination)) {
        auto error = fmt::format("Shortcut '{}' is already in use", text);
        log::warn(kLogTarget, "{}", error);
        return std::unexpected(error);
    }
    auto handler = [&app, id = binding.id, held = *combination](const kb::KeyCombination& fired,
                                                                kb::ShortcutState state) {
        if (fired != held) {
            return;
        }
        const bool pressed = state == kb::ShortcutState::Pressed;
        log::debug(kLogTarget, "shell event: binding={}, hotkey={}, state={}", id,
                   app.shortcut_service().text(fired), pressed ? "Pressed" : "Released");
        handle_shortcut_event(app, id, app.shortcut_service().text(fired), pressed);
    };
    auto registered = service.register_shortcut(*combination, {binding.id, binding.name}, handler);
    app.binding_clashes().registered(binding.id, text, registered ? nullptr : &registered.error());
    if (!registered) {
        auto error =
            fmt::format("Couldn't register shortcut '{}': {}", text, registered.error().reason);
        log::error(kLogTarget, "{}", error);
        return std::unexpected(error);
    }
    return {};
}

std::expected<void, std::string> unregister_shell_shortcut(AppHandle& app,
                                                           settings::ShortcutBinding binding) {
    kb::GlobalShortcutService& service = app.shortcut_service();
    const std::string& text = binding.current_binding;
    const auto combination = service.parse(text);
    if (!combination) {
        auto error = fmt::format("Failed to parse shortcut '{}' for unregistration: {}", text,
                                 combination.error());
        log::error(kLogTarget, "{}", error);
        return std::unexpected(error);
    }
    if (auto removed = service.unregister_shortcut(*combination); !removed) {
        auto error = fmt::format("Failed to unregister shortcut '{}': {}", text, removed.error());
        log::error(kLogTarget, "{}", error);
        return std::unexpected(error);
    }
    app.binding_clashes().removed(binding.id);
    return {};
}

void register_shell_cancel_shortcut(AppHandle& app) {
    const auto cancel = cancel_binding(app);
    if (!cancel || !app.shortcut_service().takes_passing_bindings()) {
        return;
    }
    if (auto registered = register_shell_shortcut(app, *cancel); !registered) {
        log::error(kLogTarget, "Failed to register cancel shortcut: {}", registered.error());
    }
}

void unregister_shell_cancel_shortcut(AppHandle& app) {
    if (const auto cancel = cancel_binding(app);
        cancel && app.shortcut_service().takes_passing_bindings()) {
        (void)unregister_shell_shortcut(app, *cancel);
    }
}

}  // namespace wim_dax::shortcut
