#include "shortcut/binding_commands.h"

#include <fmt/core.h>

#include "bindings/json/json_writer.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "settings/field/bindings.h"
#include "settings/field/keyboard_implementation.h"
#include "settings/settings_copy.h"
#include "settings/settings_defaults.h"
#include "shortcut/handler.h"
#include "shortcut/shell_backend.h"
#include "shortcut/shortcut_record_fields.h"
#include "shortcut/tolva_keys/hotkey.h"
#include "shortcut/tolva_keys_service.h"

namespace wim_dax::shortcut {
namespace {

using settings::KeyboardImplementation;
using settings::ShortcutBinding;
using Result = std::expected<void, std::string>;

KeyboardImplementation active_implementation(AppHandle& app) {
    return settings::field::keyboard_implementation(app.settings());
}

std::optional<ShortcutBinding> default_binding(const std::string& id) {
    auto defaults = settings::default_shortcut_bindings();
    const auto found = defaults.find(id);
    if (found == defaults.end()) {
        return std::nullopt;
    }
    return found->second;
}

BindingResponse failed(std::string error) {
    log::warn(kLogTarget, "change_binding error: {}", error);
    return {false, std::nullopt, std::move(error)};
}

void store_binding(AppHandle& app, const ShortcutBinding& binding) {
    command_frame::settings_frame::update_settings(
        app.settings(), [&](settings::AppSettings& copy) {
            settings::field::bindings(copy)[binding.id] = binding;
        });
}

}  // namespace

// Neither record holds a path, so writing cannot fail.
nlohmann::ordered_json binding_json(const ShortcutBinding& binding) {
    return *bindings::write_json_value(binding);
}

nlohmann::ordered_json binding_response_json(const BindingResponse& response) {
    return *bindings::write_json_value(response);
}

void to_json(nlohmann::json& json, const BindingResponse& response) {
    json = *bindings::write_stored_value(response);
}

std::map<std::string, ShortcutBinding> get_bindings(AppHandle& app) {
    return settings::field::bindings(app.settings());
}

Result validate_shortcut_for_implementation(AppHandle& app, std::string_view text,
                                            KeyboardImplementation implementation) {
    if (implementation == KeyboardImplementation::Shell) {
        return validate_shell_shortcut(app.shortcut_service(), text);
    }
    if (text::trim(text).empty()) {
        return std::unexpected(std::string("Shortcut cannot be empty"));
    }
    if (auto parsed = tolva_keys::Hotkey::parse(text); !parsed) {
        return std::unexpected("Invalid shortcut for TolvaKeys: " + parsed.error().text());
    }
    return {};
}

Result register_tolva_keys_shortcut(AppHandle& app, const ShortcutBinding& binding) {
    const auto state = app.tolva_keys.get();
    if (!state) {
        return std::unexpected(std::string("TolvaKeysState not initialized"));
    }
    return state->register_shortcut(binding);
}

Result unregister_tolva_keys_shortcut(AppHandle& app, const ShortcutBinding& binding) {
    const auto state = app.tolva_keys.get();
    if (!state) {
        return std::unexpected(std::string("TolvaKeysState not initialized"));
    }
    return state->unregister_shortcut(binding.id);
}

Result register_on_active_backend(AppHandle& app, const ShortcutBinding& binding) {
    if (active_implementation(app) == KeyboardImplementation::TolvaKeys) {
        return register_tolva_keys_shortcut(app, binding);
    }
    return register_shell_shortcut(app, binding);
}

Result unregister_from_active_backend(AppHandle& app, const ShortcutBinding& binding) {
    if (active_implementation(app) == KeyboardImplementation::TolvaKeys) {
        return unregister_tolva_keys_shortcut(app, binding);
    }
    return unregister_shell_shortcut(app, binding);
}

std::expected<BindingResponse, std::string> change_binding(AppHandle& app, const std::string& id,
                                                           const std::string& binding) {
    if (text::trim(binding).empty()) {
        return std::unexpected(std::string("Binding cannot be empty"));
    }
    const auto copy = settings::read_copy(app.settings());
    const auto& bindings = settings::field::bindings(*copy);
    std::optional<ShortcutBinding> existing;
    if (const auto stored = bindings.find(id); stored != bindings.end()) {
        existing = stored->second;
    } else if ((existing = default_binding(id))) {
        log::warn(kLogTarget, "Binding '{}' not found in settings, creating from defaults", id);
    } else {
        return failed(fmt::format("Binding with id '{}' not found in defaults", id));
    }
    ShortcutBinding updated = *existing;
    updated.current_binding = binding;
    if (id == "cancel" && bindings.contains("cancel")) {
        // Registered only while a recording runs, so storing it is all there is to do.
        store_binding(app, updated);
        return BindingResponse{true, updated, std::nullopt};
    }
    // Checked before anything is removed, so a refused text leaves the old one working.
    if (auto valid = validate_shortcut_for_implementation(
            app, binding, settings::field::keyboard_implementation(*copy));
        !valid) {
        log::warn(kLogTarget, "change_binding validation error: {}", valid.error());
        return std::unexpected(valid.error());
    }
    if (auto removed = unregister_from_active_backend(app, *existing); !removed) {
        log::error(kLogTarget, "change_binding error: Failed to unregister shortcut: {}",
                   removed.error());
    }
    if (auto registered = register_on_active_backend(app, updated); !registered) {
        auto error = "Failed to register shortcut: " + registered.error();
        log::error(kLogTarget, "change_binding error: {}", error);
        if (auto restored = register_on_active_backend(app, *existing); !restored) {
            log::error(kLogTarget,
                       "change_binding error: the previous shortcut '{}' could not be "
                       "registered again: {}",
                       existing->current_binding, restored.error());
        }
        return BindingResponse{false, std::nullopt, std::move(error)};
    }
    store_binding(app, updated);
    return BindingResponse{true, updated, std::nullopt};
}

std::expected<BindingResponse, std::string> reset_binding(AppHandle& app, const std::string& id) {
    const auto stored = get_bindings(app);
    if (const auto found = stored.find(id); found != stored.end()) {
        return change_binding(app, id, found->second.default_binding);
    }
    if (const auto fallback = default_binding(id)) {
        return change_binding(app, id, fallback->default_binding);
    }
    return std::unexpected(fmt::format("Shortcut binding '{}' was not found", id));
}

Result suspend_binding(AppHandle& app, const std::string& id) {
    const auto stored = get_bindings(app);
    const auto found = stored.find(id);
    if (found == stored.end()) {
        return {};
    }
    if (auto removed = unregister_from_active_backend(app, found->second); !removed) {
        log::error(kLogTarget, "suspend_binding error for id '{}': {}", id, removed.error());
        return removed;
    }
    return {};
}

Result resume_binding(AppHandle& app, const std::string& id) {
    const auto stored = get_bindings(app);
    const auto found = stored.find(id);
    if (found == stored.end()) {
        return {};
    }
    if (auto registered = register_on_active_backend(app, found->second); !registered) {
        log::error(kLogTarget, "resume_binding error for id '{}': {}", id, registered.error());
        return registered;
    }
    return {};
}

std::string get_keyboard_implementation(AppHandle& app) {
    return std::string(settings::to_stored_name(active_implementation(app)));
}

}  // namespace wim_dax::shortcut
