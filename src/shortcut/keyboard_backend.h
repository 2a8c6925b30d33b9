#pragma once

// Choosing the keyboard back end: the start-up registration of the bindings, the start of the
// in-app back end (falling back to the desktop's service when it cannot start), and switching
// back ends at run time.

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings_types.h"
#include "shortcut/app_handle.h"

namespace wim_dax::shortcut {

struct ImplementationChangeResult {
    bool success = true;
    std::vector<std::string> reset_bindings;
};

// {"success", "reset_bindings"} in that order.
nlohmann::ordered_json implementation_change_json(const ImplementationChangeResult& result);
void to_json(nlohmann::json& json, const ImplementationChangeResult& result);

// The default bindings registered at start-up and on a switch: all but `cancel`, and the
// selection edit only while post-processing is on.
std::vector<std::string> registered_binding_ids(const settings::AppSettings& settings);

// Registers the set with `implementation`, first putting every binding it refuses back to its
// default (and saving the settings when any was). Returns the ids put back.
std::vector<std::string> register_all_bindings(AppHandle& app,
                                               settings::KeyboardImplementation implementation);

// Starts the in-app back end, registers the set with it as stored and makes it the managed one.
std::expected<void, std::string> start_tolva_keys_manager(AppHandle& app);

// The shell's start-up registration: as register_all_bindings for the shell, over the settings
// as first loaded.
void init_shell_shortcuts(AppHandle& app);

// The start-up registration, once per process; never fails.
std::expected<void, std::string> initialize_shortcuts(AppHandle& app);

// Moves every binding to the back end named `implementation` ("shell" or "tolva_keys"; any
// other text means the shell) and announces the switch.
std::expected<ImplementationChangeResult, std::string> change_keyboard_implementation_setting(
    AppHandle& app, const std::string& implementation);

}  // namespace wim_dax::shortcut
