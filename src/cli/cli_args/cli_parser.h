#pragma once

#include <string>
#include <variant>
#include <vector>

#include "cli/cli_args/cli_args.h"

namespace wim_dax::cli {

// The end of the process that the command line asks for instead of a run: help (status 0, on
// standard output) or a usage error (status 2, on standard error).
struct CliExit {
    int status = 0;
    std::string output;
    bool to_stderr = false;
};

// Parses the process arguments; the first is the program path, whose file name the usage
// lines show.
std::variant<CliArgs, CliExit> parse_cli_args(const std::vector<std::string>& argv);

}  // namespace wim_dax::cli
