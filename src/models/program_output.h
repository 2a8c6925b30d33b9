#pragma once

// Runs a helper program found on PATH and collects what it writes to standard output.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace wim_dax::models {

struct ProgramOutput {
    int exit_status = -1;  // -1 when it ended by a signal
    std::string standard_output;
};

struct ProgramLimits {
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    std::size_t output_limit = 4 * 1024 * 1024;  // bytes of standard output
    // Once raised, the program is stopped within a second, as at the time-out; none: never.
    const std::atomic<bool>* cancel = nullptr;
};

// For installers (a Python environment, its packages), which take long and say much.
inline constexpr ProgramLimits kInstallerLimits{.timeout = std::chrono::minutes(30),
                                                .output_limit = 64 * 1024 * 1024};

// No shell; standard input and standard error go to /dev/null. The program leads a process
// group of its own, which is killed when it outlives the time-out or writes more than the
// limit. Fails with a sentence naming the program when it cannot start, runs too long or
// writes too much, or stopped by the cancel flag.
std::expected<ProgramOutput, std::string> run_program(const std::vector<std::string>& argv,
                                                      const ProgramLimits& limits = {});

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace wim_dax::models
