#pragma once

// The catalogue of every command the pages can call, built once at start-up from the router's
// rows and kept beside the command handler; routing never reads it.

#include <expected>
#include <string>
#include <vector>

#include "bindings/command_description.h"
#include "bindings/shape_notation.h"
#include "bindings/type_registry.h"
#include "command_frame/router/command_rows.h"

namespace wim_dax::app::ui_catalogue {

struct CommandCatalogue {
    bindings::TypeRegistry types;
    std::vector<bindings::CommandDescription> commands;
};

// One description per row, in row order, registering every named type they reach.
std::vector<bindings::CommandDescription> collect_ui_bindings(bindings::TypeRegistry& registry);

// One row's description; an error names the row's fault.
std::expected<bindings::CommandDescription, std::string> describe_command(
    const command_frame::router::CommandRow& row, bindings::TypeRegistry& registry,
    const bindings::NamedTypes& named);

}  // namespace wim_dax::app::ui_catalogue
