#include "shortcut/keyboard_backend.h"

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "bindings/json/json_writer.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "platform/log/log.h"
#include "settings/app_settings.h"
#include "shortcut/binding_commands.h"
#include "shortcut/handler.h"
#include "shortcut/shell_backend.h"
#include "shortcut/shortcut_record_fields.h"
#include "shortcut/tolva_keys_service.h"

namespace wim_dax::shortcut {
namespace {

using settings::KeyboardImplementation;
using settings::ShortcutBinding;

std::string_view name_of(KeyboardImplementation implementation) {
    return settings::to_stored_name(implementation);
}

ShortcutBinding binding_to_register(const settings::AppSettings& from, const std::string& id,
                                    const std::map<std::string, ShortcutBinding>& defaults) {
    const auto stored = from.bindings.find(id);
    return stored != from.bindings.end() ? stored->second : defaults.at(id);
}

std::expected<void, std::string> register_with(AppHandle& app,
                                               KeyboardImplementation implementation,
                                               const ShortcutBinding& binding) {
    if (implementation == KeyboardImplementation::TolvaKeys) {
        return register_tolva_keys_shortcut(app, binding);
    }
    return register_shell_shortcut(app, binding);
}

// How a validating registration run words its two kinds of failure.
struct RunMessages {
    bool start_up = false;
};

// Validates and registers the set from `from`; refused bindings go back to their default and
// are saved. Returns the ids put back.
std::vector<std::string> register_validated(AppHandle& app, KeyboardImplementation implementation,
                                            const settings::AppSettings& from,
                                            RunMessages messages) {
    const auto defaults = settings::default_settings().bindings;
    std::vector<std::string> reset;
    std::vector<ShortcutBinding> reset_bindings;
    for (const std::string& id : registered_binding_ids(from)) {
        ShortcutBinding binding = binding_to_register(from, id, defaults);
        if (auto valid =
                validate_shortcut_for_implementation(app, binding.current_binding, implementation);
            !valid) {
            if (messages.start_up) {
                log::warn(kLogTarget,
                          "Shortcut '{}' ({}) cannot be a global shortcut of the desktop: {}. "
                          "Resetting to default.",
                          id, binding.current_binding, valid.error());
            } else {
                log::info(kLogTarget,
                          "Shortcut '{}' ({}) is invalid for {}: {}. Resetting to default.", id,
                          binding.current_binding, name_of(implementation), valid.error());
            }
            binding.current_binding = defaults.at(id).current_binding;
            reset.push_back(id);
            reset_bindings.push_back(binding);
        }
        if (auto registered = register_with(app, implementation, binding); !registered) {
            if (messages.start_up) {
                log::error(kLogTarget, "Failed to register shortcut {} during init: {}", id,
                           registered.error());
            } else {
                log::error(kLogTarget, "Failed to register shortcut '{}' for {}: {}", id,
                           name_of(implementation), registered.error());
            }
        }
    }
    if (!reset_bindings.empty()) {
        command_frame::settings_frame::update_settings(
            app.settings(), [&](settings::AppSettings& copy) {
                for (const ShortcutBinding& binding : reset_bindings) {
                    copy.bindings[binding.id] = binding;
                }
            });
    }
    return reset;
}

void use_implementation(AppHandle& app, KeyboardImplementation implementation) {
    command_frame::settings_frame::update_settings(
        app.settings(),
        [&](settings::AppSettings& copy) { copy.keyboard_implementation = implementation; });
}

// After the in-app back end could not start: the shell is stored and gets every binding.
void fall_back_to_shell(AppHandle& app) {
    use_implementation(app, KeyboardImplementation::Shell);
    const auto reset = register_all_bindings(app, KeyboardImplementation::Shell);
    if (!reset.empty()) {
        log::warn(kLogTarget,
                  "Falling back to the desktop's global shortcuts reset these bindings to their "
                  "defaults: {}",
                  fmt::join(reset, ", "));
    }
}

}  // namespace

nlohmann::ordered_json implementation_change_json(const ImplementationChangeResult& result) {
    return *bindings::write_json_value(result);
}

void to_json(nlohmann::json& json, const ImplementationChangeResult& result) {
    json = *bindings::write_stored_value(result);
}

std::vector<std::string> registered_binding_ids(const settings::AppSettings& settings) {
    std::vector<std::string> ids;
    // The refine binding stays bound while refinement is off: its press says why nothing records.
    for (const auto& [id, binding] : settings::default_settings().bindings) {
        if (id == "cancel" || (id == "rewrite_selection" && !settings.post_process_enabled)) {
            continue;
        }
        ids.push_back(id);
    }
    return ids;
}

std::vector<std::string> register_all_bindings(AppHandle& app,
                                               KeyboardImplementation implementation) {
    return register_validated(app, implementation, app.settings().get_settings(), {});
}

std::expected<void, std::string> start_tolva_keys_manager(AppHandle& app) {
    auto state = TolvaKeysState::start(app);
    if (!state) {
        return std::unexpected(state.error());
    }
    const settings::AppSettings loaded = app.settings().load_or_create_app_settings();
    const auto defaults = settings::default_settings().bindings;
    for (const std::string& id : registered_binding_ids(loaded)) {
        if (auto registered =
                (*state)->register_shortcut(binding_to_register(loaded, id, defaults));
            !registered) {
            log::error(kLogTarget, "Failed to register tolva-keys shortcut {} during init: {}", id,
                       registered.error());
        }
    }
    if (!app.tolva_keys.set_if_absent(*state)) {
        state->reset();  // another start won; this one shuts down
    }
    log::info(kLogTarget, "tolva-keys shortcuts initialized");
    return {};
}

// A service that takes no binding gets none: the desktop's own shortcut settings run the
// program's command line instead, and the start has said so.
void init_shell_shortcuts(AppHandle& app) {
    if (const auto refusal = app.shortcut_service().refusal()) {
        log::info(kLogTarget, "No binding is registered in the app: {}", *refusal);
        return;
    }
    register_validated(app, KeyboardImplementation::Shell,
                       app.settings().load_or_create_app_settings(), {.start_up = true});
}

std::expected<void, std::string> initialize_shortcuts(AppHandle& app) {
    if (app.shortcuts_initialized()) {
        log::debug(kLogTarget, "Shortcuts already initialized");
        return {};
    }
    const settings::AppSettings loaded = app.settings().load_or_create_app_settings();
    if (loaded.keyboard_implementation == KeyboardImplementation::TolvaKeys) {
        if (auto started = start_tolva_keys_manager(app); !started) {
            log::error(kLogTarget, "Failed to initialize tolva-keys shortcuts: {}",
                       started.error());
            log::warn(kLogTarget,
                      "Using the desktop's global shortcuts (shell) instead; the choice is saved "
                      "in the settings");
            fall_back_to_shell(app);
        }
    } else {
        init_shell_shortcuts(app);
    }
    app.mark_shortcuts_initialized();
    log::info(kLogTarget, "Shortcuts initialized successfully");
    return {};
}

std::expected<ImplementationChangeResult, std::string> change_keyboard_implementation_setting(
    AppHandle& app, const std::string& implementation) {
    const KeyboardImplementation old = app.settings().get_settings().keyboard_implementation;
    KeyboardImplementation wanted = KeyboardImplementation::Shell;
    if (implementation == "tolva_keys") {
        wanted = KeyboardImplementation::TolvaKeys;
    } else if (implementation != "shell") {
        log::warn(kLogTarget, "Unknown keyboard implementation '{}'; using shell", implementation);
    }
    if (wanted == old) {
        return ImplementationChangeResult{};
    }
    log::info(kLogTarget, "Switching keyboard implementation from {} to {}", name_of(old),
              name_of(wanted));
    for (const auto& [id, binding] : get_bindings(app)) {
        if (id == "cancel") {
            continue;
        }
        auto removed = old == KeyboardImplementation::TolvaKeys
                           ? unregister_tolva_keys_shortcut(app, binding)
                           : unregister_shell_shortcut(app, binding);
        if (!removed) {
            log::warn(kLogTarget, "Failed to unregister shortcut '{}' during switch: {}", id,
                      removed.error());
        }
    }
    use_implementation(app, wanted);
    if (wanted == KeyboardImplementation::TolvaKeys && !app.tolva_keys.present()) {
        auto started = start_tolva_keys_manager(app);
        if (started) {
            return ImplementationChangeResult{};
        }
        log::error(kLogTarget, "Failed to initialize TolvaKeys: {}", started.error());
        fall_back_to_shell(app);
        return std::unexpected(fmt::format(
            "The tolva-keys keyboard back end could not start ({}); the desktop's global "
            "shortcuts (shell) are used again",
            started.error()));
    }
    ImplementationChangeResult result{true, register_all_bindings(app, wanted)};
    (void)app.events().emit("settings-changed", {{"setting", "keyboard_implementation"},
                                                 {"value", implementation},
                                                 {"reset_bindings", result.reset_bindings}});
    log::info(kLogTarget, "Keyboard implementation switched to {}", name_of(wanted));
    return result;
}

}  // namespace wim_dax::shortcut
