/*
 * Locates the program and launches its server detached from this process. Fixed paths are tried
 * before a PATH lookup, and the list behind them is shared by the whole process under one mutex.
 * The launch forks twice: the middle process starts a new session and exits at once, and the
 * grandchild becomes the server. A close-on-exec pipe carries the grandchild's exec error back to
 * the caller.
 */
#include "llm/ollama/ollama_binary.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "models/program_output.h"
#include "platform/process/file_descriptor.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::llm::ollama {
namespace {

std::mutex& paths_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to shared state, so callers hold paths_mutex for as long as they use it.
std::vector<std::filesystem::path>& fixed_paths() {
    static std::vector<std::filesystem::path> paths = {"/usr/local/bin/ollama", "/usr/bin/ollama",
                                                       "/opt/homebrew/bin/ollama"};
    return paths;
}

// Runs in the forked grandchild: only async-signal-safe calls.
[[noreturn]] void exec_serve(const char* program, int error_fd) {
    // Marks the descriptors from 3 up close-on-exec, so the server inherits just the standard
    // streams, while error_fd stays usable if execv fails.
    syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    char serve[] = "serve";
    char* const argv[] = {const_cast<char*>(program), serve, nullptr};
    execv(program, argv);
    const int error = errno;
    [[maybe_unused]] auto written = write(error_fd, &error, sizeof error);
    _exit(127);
}

}  // namespace

std::vector<std::filesystem::path> ollama_fixed_paths() {
    std::lock_guard lock(paths_mutex());
    return fixed_paths();
}

void set_ollama_fixed_paths(std::vector<std::filesystem::path> paths) {
    std::lock_guard lock(paths_mutex());
    fixed_paths() = std::move(paths);
}

std::optional<std::string> find_ollama_binary() {
    for (const auto& path : ollama_fixed_paths()) {
        std::error_code error;
        // The error_code form makes a path that cannot be examined count as absent instead of
        // throwing.
        if (std::filesystem::exists(path, error)) {
            return path.string();
        }
    }
    const auto which = models::run_program({"which", "ollama"});
    if (!which || which->exit_status != 0 || !text::is_valid_utf8(which->standard_output)) {
        return std::nullopt;
    }
    std::string found(text::trim(which->standard_output));
    if (found.empty()) {
        return std::nullopt;
    }
    return found;
}

std::expected<void, std::string> start_detached_serve(const std::string& program) {
    // A bare name is looked up on PATH before the fork.
    std::string resolved = program;
    if (program.find('/') == std::string::npos) {
        const auto which = models::run_program({"which", program});
        if (!which || which->exit_status != 0) {
            return std::unexpected(std::string(std::strerror(ENOENT)));
        }
        resolved = std::string(text::trim(which->standard_output));
    }
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    process::FileDescriptor read_end(pipe_fds[0]);
    const pid_t middle = fork();
    if (middle < 0) {
        const int error = errno;
        ::close(pipe_fds[1]);
        return std::unexpected(std::string(std::strerror(error)));
    }
    if (middle == 0) {
        setsid();
        // The grandchild loses its parent at once, so the system adopts and reaps it; the waitpid
        // below has just the middle process to collect.
        if (fork() == 0) {
            exec_serve(resolved.c_str(), pipe_fds[1]);
        }
        _exit(0);
    }
    ::close(pipe_fds[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int exec_error = 0;
    ssize_t got = 0;
    do {
        // A successful exec closes the grandchild's write end and read returns 0; a failed one
        // delivers a whole int of errno. The parent had to close its own write end first, or this
        // read would never see the end of the pipe.
        got = read(read_end.get(), &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof exec_error)) {
        return std::unexpected(std::string(std::strerror(exec_error)));
    }
    return {};
}

}  // namespace wim_dax::llm::ollama
