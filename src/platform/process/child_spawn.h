#pragma once

// Starting a program: no shell, standard input and output on the null device unless the caller
// hands pipe ends for them, and no other descriptor of ours inherited. Its end is awaited for a
// while, or left to a reaper thread so that it never stays behind as a zombie.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wim_dax::process {

struct SpawnCommand {
    // A path, or a name looked up on PATH.
    std::string program;
    // argv, the program's own name first.
    std::vector<std::string> argv;
    // Empty: the working folder of this process.
    std::filesystem::path working_dir;
    // A session of its own, so that the child outlives this process's terminal and group.
    bool new_session = false;
    // Empty: standard error on the null device too; otherwise drained into the log under
    // this label.
    std::string stderr_label;
    // Descriptors that become the child's standard input and output in place of the null
    // device; the caller keeps and closes its own copies.
    int stdin_fd = -1;
    int stdout_fd = -1;
};

// The child's process id, or the system's description of why it could not start.
std::expected<pid_t, std::string> spawn_child(const SpawnCommand& command);

// The child's wait status once it ended within `limit`; none while it still runs (the child is
// then neither killed nor reaped).
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit);

// A thread "child-reaper" waits for the child's end (when none can start, the child is left
// for the end of this process, and the log says so).
void reap_later(pid_t pid);

// "exit status 3" or "signal 9".
std::string wait_status_text(int status);

}  // namespace wim_dax::process
