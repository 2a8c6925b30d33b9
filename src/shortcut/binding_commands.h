#pragma once

// The commands with which the settings page changes, resets, suspends and resumes a binding,
// each checked against the active keyboard back end, and asks which back end is active.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "settings/settings_enums.h"
#include "settings/settings_records.h"
#include "shortcut/app_handle.h"

namespace wim_dax::shortcut {

struct BindingResponse {
    bool success = false;
    std::optional<settings::ShortcutBinding> binding;  // the stored binding after a success
    std::optional<std::string> error;                  // the reason of a failure
};

// {"id", "name", "description", "default_binding", "current_binding"} in that order.
nlohmann::ordered_json binding_json(const settings::ShortcutBinding& binding);
// {"success", "binding", "error"} in that order.
nlohmann::ordered_json binding_response_json(const BindingResponse& response);
void to_json(nlohmann::json& json, const BindingResponse& response);

// The `bindings` map of a fresh copy of the settings.
std::map<std::string, settings::ShortcutBinding> get_bindings(AppHandle& app);

std::expected<void, std::string> validate_shortcut_for_implementation(
    AppHandle& app, std::string_view text, settings::KeyboardImplementation implementation);

std::expected<void, std::string> register_tolva_keys_shortcut(
    AppHandle& app, const settings::ShortcutBinding& binding);
std::expected<void, std::string> unregister_tolva_keys_shortcut(
    AppHandle& app, const settings::ShortcutBinding& binding);

// With the back end named by a fresh copy of the settings.
std::expected<void, std::string> register_on_active_backend(
    AppHandle& app, const settings::ShortcutBinding& binding);
std::expected<void, std::string> unregister_from_active_backend(
    AppHandle& app, const settings::ShortcutBinding& binding);

// Validates `binding` for the active back end, moves the binding's registration from its old
// combination to the new one and stores it. A refused or failed change keeps the old
// combination registered.
std::expected<BindingResponse, std::string> change_binding(AppHandle& app, const std::string& id,
                                                           const std::string& binding);
std::expected<BindingResponse, std::string> reset_binding(AppHandle& app, const std::string& id);
// Remove or restore a binding's registration without touching the settings.
std::expected<void, std::string> suspend_binding(AppHandle& app, const std::string& id);
std::expected<void, std::string> resume_binding(AppHandle& app, const std::string& id);
// "shell" or "tolva_keys".
std::string get_keyboard_implementation(AppHandle& app);

}  // namespace wim_dax::shortcut
