/*
 * Starts server and helper processes whose output is read continuously, and waits for one while
 * watching a stop flag. Each output that is kept gets a pipe: the child writes to one end and a
 * drain takes over the other. The returned struct carries the child together with its drains. On a
 * failed start the descriptors close themselves as their owners go out of scope.
 */
#include "stt/servers/server_child.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace wim_dax::stt::servers {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

struct Pipe {
    posix::UniqueFd read_end;
    posix::UniqueFd write_end;
};

std::expected<Pipe, std::string> make_pipe() {
    int ends[2] = {-1, -1};
    // O_CLOEXEC keeps both ends out of other programs started meanwhile; an inherited write end
    // would hold the pipe open after its child had gone.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return Pipe{posix::UniqueFd(ends[0]), posix::UniqueFd(ends[1])};
}

}  // namespace

std::expected<ServerChild, std::string> spawn_server_child(
    const std::filesystem::path& program, std::vector<std::string> arguments,
    std::vector<std::pair<std::string, std::string>> environment, std::string_view drain_label,
    const std::filesystem::path& working_dir) {
    // Standard output is thrown away; only standard error is piped and drained.
    posix::UniqueFd null_output(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!null_output) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    auto errors = make_pipe();
    if (!errors) {
        return std::unexpected(std::move(errors.error()));
    }
    auto child = process::ChildProcess::spawn({.program = program,
                                               .arguments = std::move(arguments),
                                               .working_dir = working_dir,
                                               .environment = std::move(environment),
                                               .stdout_fd = null_output.get(),
                                               .stderr_fd = errors->write_end.get()});
    if (!child) {
        return std::unexpected(std::move(child.error()));
    }
    // The parent's copy of the write end must go once the child has its own. While it stayed open,
    // the drain would never see end of file after the child's exit.
    errors->write_end.reset();
    return ServerChild{std::move(*child),
                       process::spawn_stderr_drain(drain_label, std::move(errors->read_end))};
}

// Unlike spawn_server_child, this pipes both outputs and puts the child in its own process group.
// Each pipe needs its own drain, since a child blocks once a pipe nobody reads is full.
std::expected<CapturedChild, std::string> spawn_captured_child(
    const std::filesystem::path& program, std::vector<std::string> arguments,
    std::vector<std::pair<std::string, std::string>> environment, std::string_view drain_label,
    const std::filesystem::path& working_dir) {
    auto output = make_pipe();
    auto errors = make_pipe();
    if (!output || !errors) {
        return std::unexpected(!output ? output.error() : errors.error());
    }
    auto child = process::ChildProcess::spawn({.program = program,
                                               .arguments = std::move(arguments),
                                               .working_dir = working_dir,
                                               .environment = std::move(environment),
                                               .stdout_fd = output->write_end.get(),
                                               .stderr_fd = errors->write_end.get(),
                                               .own_process_group = true});
    if (!child) {
        return std::unexpected(std::move(child.error()));
    }
    output->write_end.reset();
    errors->write_end.reset();
    // With the label "x", standard output is drained as "x-out" and standard error as "x".
    const std::string out_label = std::string(drain_label) + "-out";
    return CapturedChild{std::move(*child),
                         process::spawn_stderr_drain(out_label, std::move(output->read_end)),
                         process::spawn_stderr_drain(drain_label, std::move(errors->read_end))};
}

// Polls every 20 ms, so an exit or a stop request is noticed with about that delay. Exited says
// nothing about the exit status.
std::expected<ChildEnd, std::string> await_child_or_stop(process::ChildProcess& child,
                                                         const std::atomic<bool>& stop) {
    // The flag is tested before the child, so a stop that is already set gives Stopped even if the
    // child has ended by itself.
    while (!stop.load()) {
        auto ended = child.try_wait();
        if (!ended) {
            return std::unexpected(std::move(ended.error()));
        }
        if (*ended) {
            return ChildEnd::Exited;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // Reaping as well as killing leaves no zombie process behind.
    child.kill_and_reap();
    return ChildEnd::Stopped;
}

}  // namespace wim_dax::stt::servers
