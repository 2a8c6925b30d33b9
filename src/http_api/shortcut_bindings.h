#pragma once

// What the shortcut routes ask of the application's shortcuts: the settings window's change
// and reset of one binding. The application implements it over its keyboard back end.

#include <expected>
#include <string>

#include "shortcut/binding_commands.h"

namespace wim_dax::http_api {

class ShortcutBindings {
public:
    virtual ~ShortcutBindings() = default;

    virtual std::expected<shortcut::BindingResponse, std::string> change_binding(
        const std::string& id, const std::string& binding) = 0;
    virtual std::expected<shortcut::BindingResponse, std::string> reset_binding(
        const std::string& id) = 0;
};

}  // namespace wim_dax::http_api
