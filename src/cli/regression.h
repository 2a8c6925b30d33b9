#pragma once

// The offline audio regression run, which replaces the application when a manifest is given.

#include <expected>
#include <string>

#include "app/cli_args/cli_args.h"

namespace wim_dax::cli::regression {

// Fails with the message that follows "Regression run failed: ".
std::expected<void, std::string> run_harness(const app::CliArgs& args);

}  // namespace wim_dax::cli::regression
