#pragma once

#include "cli/cli_args/cli_args.h"

namespace wim_dax::app {

// The application entry: the offline regression run when a manifest is given (returns after a
// successful run, ends the process with status 1 after a failed one), otherwise the application,
// which ends the process itself when its event loop ends.
void run(cli::CliArgs args);

}  // namespace wim_dax::app
