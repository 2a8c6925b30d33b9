#pragma once

// Runs a program to its end with no standard input, collecting all it writes to standard
// output and standard error.

#include <atomic>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wim_dax::process {

struct ProgramRun {
    std::optional<int> exit_code;  // none when a signal ended it
    std::string standard_output;
    std::string standard_error;
    bool cancelled = false;  // the cancel flag was seen; the child was killed and reaped
    bool stopped = false;    // the output sink refused more; the child was killed and reaped
};

// Takes each piece of standard output as it arrives; false stops the run.
using OutputSink = std::function<bool(std::string_view)>;

using EnvironmentAdditions = std::vector<std::pair<std::string, std::string>>;

// `argv[0]` is a path, or a name looked up on PATH; `environment` is set on top of ours. Fails
// with the system's description of why the program could not start.
// With a cancel flag, the flag is looked at every 250 ms while the child runs; once it is set the
// child is killed with SIGKILL and reaped, and the run comes back `cancelled`.
// The descriptors in `inherited` stay open in the child under their own numbers, so that a
// "/proc/self/fd/N" handed to it names the same file there; no other is inherited.
std::expected<ProgramRun, std::string> run_to_end(const std::vector<std::string>& argv,
                                                  const EnvironmentAdditions& environment = {},
                                                  const std::atomic<bool>* cancel = nullptr,
                                                  std::span<const int> inherited = {});

// As run_to_end, with standard output handed to `sink` piece by piece instead of collected, so
// that what the program writes never has to be held whole; of standard error the first 64 KiB
// are kept.
std::expected<ProgramRun, std::string> run_streaming(const std::vector<std::string>& argv,
                                                     const OutputSink& sink,
                                                     std::span<const int> inherited = {});

}  // namespace wim_dax::process
