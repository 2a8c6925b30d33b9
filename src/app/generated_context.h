#pragma once

// The application's built-in configuration.

#include <expected>
#include <string>

#include "platform/shell/app_context.h"

namespace wim_dax::app {

std::expected<shell::AppContext, std::string> generated_context();

// generated_context on a thread of its own with an 8 MiB stack, waited for. Stops the program
// when that thread cannot start, and ends it with status 101 when the creation fails.
shell::AppContext create_generated_context();

}  // namespace wim_dax::app
