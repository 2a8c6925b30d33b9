#pragma once

// The command-line client: one request to the running application's local API, its answer on
// standard output, diagnostics on standard error, and the exit status (0 or 1).

#include <optional>
#include <string>

#include "cli/cli_args/cli_args.h"

namespace wim_dax::cli::cli_client {

int run(const cli::CliCommand& command);

int transcribe(const std::string& base_url, const std::string& path,
               cli::CliTranscriptFormat format, const std::optional<std::string>& token);

}  // namespace wim_dax::cli::cli_client
