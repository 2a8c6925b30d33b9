#pragma once

// A child program started with its own working folder, environment additions and redirected
// output, which its owner can poll, kill and reap. The child is killed when the program ends,
// even by a crash.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wim_dax::process {

struct ChildCommand {
    std::filesystem::path program;
    std::vector<std::string> arguments;  // without the program
    std::filesystem::path working_dir;
    // Set in the child's environment; every other variable is inherited.
    std::vector<std::pair<std::string, std::string>> environment;
    int stdin_fd = -1;  // -1: the null device
    int stdout_fd = -1;
    int stderr_fd = -1;
    // A process group of its own, ended whole by kill_and_reap: the programs it starts (an
    // installer's downloads) go with it and do not hold its output pipes open.
    bool own_process_group = false;
    // Set on the child before it starts; 0 leaves a limit as it is.
    std::uint64_t address_space_limit = 0;  // bytes
    std::uint64_t cpu_time_limit = 0;       // seconds, then SIGXCPU
};

// How a reaped child ended, shown as "exit status: 3" or "signal: 9 (SIGKILL)".
struct ExitStatus {
    int wait_status = 0;
    std::uint64_t peak_memory_kib = 0;  // the most the child held resident, with its own children
    std::string text() const;
};

class ChildProcess {
public:
    // The child holds no descriptor of ours but the two outputs.
    static std::expected<ChildProcess, std::string> spawn(const ChildCommand& command);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills and reaps a child that is still running.
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // The status once reaped.
    const std::optional<ExitStatus>& exit_status() const { return status_; }

    // Reaps the child when it has ended, without waiting; fails when the wait itself fails.
    std::expected<std::optional<ExitStatus>, std::string> try_wait();

    // SIGKILL (a failure to signal is ignored), then waits, retrying when interrupted.
    void kill_and_reap();

private:
    ChildProcess(pid_t pid, bool group) : pid_(pid), group_(group) {}

    pid_t pid_ = -1;
    bool group_ = false;
    std::optional<ExitStatus> status_;
};

}  // namespace wim_dax::process
