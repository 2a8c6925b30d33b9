#pragma once

// Runs a program to its end with no standard input, collecting all it writes to standard
// output and standard error.

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wim_dax::file_transcription {

struct ProgramRun {
    std::optional<int> exit_code;  // none when a signal ended it
    std::string standard_output;
    std::string standard_error;
};

using EnvironmentAdditions = std::vector<std::pair<std::string, std::string>>;

// `argv[0]` is a path, or a name looked up on PATH; `environment` is set on top of ours. Fails
// with the system's description of why the program could not start.
std::expected<ProgramRun, std::string> run_to_end(const std::vector<std::string>& argv,
                                                  const EnvironmentAdditions& environment = {});

}  // namespace wim_dax::file_transcription
