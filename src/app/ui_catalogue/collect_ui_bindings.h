#pragma once

// The catalogue of every command the pages can call, built once at start-up from the router's
// rows and kept beside the command handler; routing never reads it.

#include <expected>
#include <string>
#include <vector>

#include "bindings/command_description.h"
#include "bindings/shape_notation.h"
#include "bindings/type_registry.h"
#include "commands/router/command_rows.h"

namespace wim_dax::bindings {

struct CommandCatalogue {
    TypeRegistry types;
    std::vector<CommandDescription> commands;
};

// One description per row, in row order, registering every named type they reach.
std::vector<CommandDescription> collect_ui_bindings(TypeRegistry& registry);

// One row's description; an error names the row's fault.
std::expected<CommandDescription, std::string> describe_command(
    const commands::router::CommandRow& row, TypeRegistry& registry, const NamedTypes& named);

}  // namespace wim_dax::bindings
