#pragma once

// The application context: the configuration, the package identity and the compiled command
// authority, built from data fixed in the program.

#include <expected>
#include <functional>
#include <string>

#include "manifest/app_config.h"
#include "platform/shell/app_context.h"

namespace wim_dax::app {

inline constexpr const char* kContextThreadName = "create-generated-app-context";

// The refusal names the value that does not parse or compile.
std::expected<shell::AppContext, std::string> generated_context(
    shell::AppConfig config = manifest::app_config());

// Runs `work` on the context thread (8 MiB stack) and waits for it. Stops the program when that
// thread cannot start.
void on_context_thread(const std::function<void()>& work);

// generated_context on the context thread; a refusal ends the program with status 101.
shell::AppContext create_generated_context(shell::AppConfig config = manifest::app_config());

}  // namespace wim_dax::app
