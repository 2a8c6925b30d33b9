#pragma once

// The offline audio regression run, which replaces the application when a manifest is given.

#include <expected>
#include <ostream>
#include <string>

#include "actions/post_process.h"
#include "cli/cli_args/cli_args.h"
#include "stt/engine_runners.h"

namespace wim_dax::cli::regression {

// What the run uses of the rest of the program; its console lines go to `console`.
struct HarnessServices {
    stt::EngineLoader& engines;
    actions::PostProcessServices post_process;
    std::ostream& console;
};

// Fails with the message that follows "Regression run failed: ".
std::expected<void, std::string> run_harness(const cli::CliArgs& args,
                                             const HarnessServices& services);

// With `engines`, refinement as dictation does it, and standard error.
std::expected<void, std::string> run_harness(const cli::CliArgs& args, stt::EngineLoader& engines);

}  // namespace wim_dax::cli::regression
