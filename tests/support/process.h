#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace wim_dax::test {

struct ProcessResult {
    int exit_code = -1;  // -1 when the program could not start or ended by a signal
    std::string output;  // standard output and standard error, interleaved
};

// Runs a program (looked up on PATH) with these arguments, no shell, and waits for it.
ProcessResult run_process(const std::vector<std::string>& argv);

// The same for a step that makes a fixture: a failure throws std::runtime_error with the
// program's output, so that no half-made fixture is kept.
void run_or_throw(const std::vector<std::string>& argv);

// Waits until the process is gone, or is a zombie left to whoever adopted it; false when it
// still runs after `limit`.
bool wait_until_ended(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Every thread's stack of a running process, from gdb, for the message of a test that finds
// the process stuck; a sentence saying why when there is none.
std::string thread_stacks(pid_t pid);

}  // namespace wim_dax::test
