/*
 * Opens the null device and a pipe, hands both to the new child as its output ends, and gives the
 * pipe's read end to a drain that keeps the recent error lines.
 */
#include "tts/sidecar/server_child.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wim_dax::tts::sidecar {

std::expected<ServerChild, std::string> spawn_server_child(
    const std::filesystem::path& program, std::vector<std::string> arguments,
    std::vector<std::pair<std::string, std::string>> environment, std::string_view drain_label) {
    posix::UniqueFd null_output(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    int ends[2] = {-1, -1};
    // If the open fails, the pipe is not tried, so errno still tells of the open.
    if (!null_output || ::pipe2(ends, O_CLOEXEC) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    posix::UniqueFd read_end(ends[0]);
    posix::UniqueFd write_end(ends[1]);
    auto child = llm::local_llm::ChildProcess::spawn({.program = program,
                                                      .arguments = std::move(arguments),
                                                      .environment = std::move(environment),
                                                      .stdout_fd = null_output.get(),
                                                      .stderr_fd = write_end.get()});
    if (!child) {
        return std::unexpected(std::move(child.error()));
    }
    // The parent's copy of the write end must go: while it stays open, the reader sees no end of
    // file even after the child has exited.
    write_end.reset();
    return ServerChild{std::move(*child),
                       process::spawn_stderr_drain(drain_label, std::move(read_end))};
}

}  // namespace wim_dax::tts::sidecar
