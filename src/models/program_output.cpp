/*
 * Starts a program with its standard output joined to a pipe and reads that pipe under a deadline,
 * a size limit and a cancel flag. When the reading stops early, the program's process group is
 * killed; in either case the program is then waited for. Only a reading that finished yields an
 * output, the others become error sentences. The output is returned as raw bytes; turning them
 * into valid UTF-8 is a separate step for the caller.
 */
#include "models/program_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/core.h>

#include "platform/text/utf8.h"

extern char** environ;

namespace wim_dax::models {
namespace {

// Owns one descriptor, -1 meaning none. Copying is barred because two owners would close the same
// number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

// Ties the action list to a scope, so that each return path destroys it.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Length of the valid UTF-8 sequence at the start of `bytes`, 0 when it is not one.
std::size_t valid_sequence_length(std::string_view bytes) {
    // Tries the shortest prefix first: for C3 A9 one byte fails and two pass, giving 2.
    for (std::size_t length = 1; length <= 4 && length <= bytes.size(); ++length) {
        if (text::is_valid_utf8(bytes.substr(0, length))) {
            return length;
        }
    }
    return 0;
}

// Finished also covers a failed poll or read; the other three make run_program kill the group.
enum class ReadEnd { Finished, TimedOut, TooLong, Cancelled };

// Standard output until its end, the time-out, the limit or the cancel flag.
ReadEnd read_output(int fd, const ProgramLimits& limits, std::string& out) {
    // Fixed once, on a clock that is never set back, so output that keeps coming does not extend
    // the time.
    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    char buffer[4096];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return ReadEnd::TimedOut;
        }
        if (limits.cancel && limits.cancel->load()) {
            return ReadEnd::Cancelled;
        }
        pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
        // Waits at most a second at a time, so that the cancel flag is seen while the program is
        // silent: with 2500 ms left the waits are about 1000, 1000 and 500 ms.
        const int polled =
            ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (polled < 0 && errno != EINTR) {
            return ReadEnd::Finished;
        }
        if (polled <= 0) {
            continue;
        }
        const ssize_t read_bytes = ::read(fd, buffer, sizeof buffer);
        if (read_bytes < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the pipe, which comes when the last holder of the write end closes
        // it, a child of the program included.
        if (read_bytes <= 0) {
            return ReadEnd::Finished;
        }
        // Exactly the limit is still allowed; the piece that would pass it is not appended.
        if (out.size() + static_cast<std::size_t>(read_bytes) > limits.output_limit) {
            return ReadEnd::TooLong;
        }
        out.append(buffer, static_cast<std::size_t>(read_bytes));
    }
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    if (text::is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    while (!bytes.empty()) {
        const std::size_t length = valid_sequence_length(bytes);
        if (length == 0) {
            // U+FFFD in UTF-8, one for each bad byte: a cut-off E2 82 becomes two of them.
            text += "\xEF\xBF\xBD";
            bytes.remove_prefix(1);
            continue;
        }
        text.append(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return text;
}

std::expected<ProgramOutput, std::string> run_program(const std::vector<std::string>& argv,
                                                      const ProgramLimits& limits) {
    if (argv.empty()) {
        return std::unexpected(std::string("No program was named."));
    }
    const std::string& program = argv[0];
    const std::string not_started = fmt::format("'{}' could not be started.", program);
    int pipe_ends[2];
    // Close-on-exec keeps both pipe ends out of the new program; the copy made by dup2 lacks that
    // flag and stays open as its standard output.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        return std::unexpected(not_started);
    }
    Fd read_end(pipe_ends[0]);
    Fd write_end(pipe_ends[1]);

    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's pid, which is what makes the kill by
    // negative pid reach its children as well.
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> args;
    // The pointers borrow from `argv`, which must stay unchanged until the spawn.
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, program.c_str(), &spawn.actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        return std::unexpected(not_started);
    }
    // The parent's own copy must go first, or the pipe would never reach its end.
    write_end.reset();

    ProgramOutput output;
    const auto read = read_output(read_end.get(), limits, output.standard_output);
    // Has to precede the wait, which would otherwise last until the program ended by itself.
    if (read != ReadEnd::Finished) {
        ::kill(-pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (read == ReadEnd::TimedOut) {
        return std::unexpected(fmt::format("'{}' did not finish within {:g} seconds.", program,
                                           std::chrono::duration<double>(limits.timeout).count()));
    }
    if (read == ReadEnd::Cancelled) {
        return std::unexpected(fmt::format("'{}' was stopped.", program));
    }
    if (read == ReadEnd::TooLong) {
        return std::unexpected(
            fmt::format("'{}' wrote more than {} bytes.", program, limits.output_limit));
    }
    // A non-zero exit status is not an error here; callers must look at it.
    output.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

}  // namespace wim_dax::models
