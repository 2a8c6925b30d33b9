#pragma once

// Every command the pages can call, in the order the page client lists them, with the way each
// one runs and what the pages' catalogue says of it: the rows of the declared commands
// (declarations/commands.def) and the shell's plugin commands. A name that is no row is no
// command. Routing reads only the name and the mode.

#include <span>
#include <string_view>

#include "command_frame/declarations/command_declaration.h"

namespace wim_dax::command_frame::router {

using declarations::CommandMode;
using declarations::CommandRow;
using declarations::Signature;
using declarations::signature_arity;

std::span<const CommandRow> command_rows();

// The rows of the shell's plugin commands ("plugin:app|version", ...).
std::span<const CommandRow> plugin_command_rows();

// The row named exactly `name`, of either table, or null.
const CommandRow* find_command_row(std::string_view name);

}  // namespace wim_dax::command_frame::router
