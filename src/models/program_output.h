#pragma once

// Runs a helper program found on PATH and collects what it writes to standard output.

#include <optional>
#include <string>
#include <vector>

namespace wim_dax::models {

struct ProgramOutput {
    int exit_status = -1;  // -1 when it ended by a signal
    std::string standard_output;
};

// No shell; standard input and standard error go to /dev/null. None when it cannot start.
std::optional<ProgramOutput> run_program(const std::vector<std::string>& argv);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace wim_dax::models
