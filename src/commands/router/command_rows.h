#pragma once

// Every command the pages can call, in the order the page client lists them, with the way each
// one runs and what the pages' catalogue says of it. This is the only list of command names: a
// name that is no row is no command. Routing reads only the name and the mode.

#include <cstddef>
#include <span>
#include <string_view>

namespace wim_dax::commands::router {

enum class CommandMode {
    Router,            // answered inside the router, on the delivering thread
    Task,              // a task on the shared runtime; answers may come in any order
    DeliveringThread,  // on the delivering thread, one call after the other
};

struct CommandRow {
    std::string_view name;
    CommandMode mode;
    // "id: string; binding: string": the declared snake_case names the page supplies, in order,
    // each with its shape; a wire key is its name in lower camel case.
    std::string_view arguments = {};
    // "T or error string" for a fallible command, a bare shape for an infallible one, empty for
    // a command that returns nothing.
    std::string_view result = {};
    std::string_view docs = {};  // lines joined by "\n"
};

inline constexpr std::size_t kCommandCount = 374;

std::span<const CommandRow> command_rows();

// The rows of the shell's plugin commands ("plugin:app|version", ...).
std::span<const CommandRow> plugin_command_rows();

// The row named exactly `name`, of either table, or null.
const CommandRow* find_command_row(std::string_view name);

}  // namespace wim_dax::commands::router
