/*
 * Starts a program with redirected standard streams and offers ways to wait for it. spawn_child
 * returns only a pid, so the caller must see to the reaping: wait_for_exit polls up to a limit,
 * and reap_later leaves it to a thread. With a stderr label, the child's stderr goes into a pipe
 * whose read end is handed to spawn_stderr_drain.
 */
#include "platform/process/child_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/process/stderr_drain.h"
#include "platform/threads/thread.h"

extern char** environ;

namespace wim_dax::process {
namespace {

// Ties both init calls to their destroy calls, so each return from spawn_child frees them.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Blocks until the child has been reaped, retrying when interrupted; the wait status.
int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

std::expected<pid_t, std::string> spawn_child(const SpawnCommand& command) {
    posix::UniqueFd stderr_read;
    posix::UniqueFd stderr_write;
    if (!command.stderr_label.empty()) {
        int ends[2];
        // O_CLOEXEC keeps the pipe out of other programs started meanwhile; the copy that dup2
        // puts on the child's stderr does not inherit the flag.
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return std::unexpected(posix::system_error_text(errno));
        }
        stderr_read.reset(ends[0]);
        stderr_write.reset(ends[1]);
    }
    SpawnSetup setup;
    if (command.stdin_fd >= 0) {
        posix_spawn_file_actions_adddup2(&setup.actions, command.stdin_fd, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (command.stdout_fd >= 0) {
        posix_spawn_file_actions_adddup2(&setup.actions, command.stdout_fd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (stderr_write) {
        posix_spawn_file_actions_adddup2(&setup.actions, stderr_write.get(), STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The actions run in the child in the order added, so this must follow the dup2 calls, whose
    // source descriptors it closes.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    if (!command.working_dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&setup.actions, command.working_dir.c_str());
    }
    if (command.new_session) {
        // The child also leads a new process group, whose id equals its pid.
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID);
    }

    std::vector<char*> argv;
    // The list must already begin with the program's name as argv[0]; command.program only selects
    // the file to run.
    for (const auto& argument : command.argv) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, command.program.c_str(), &setup.actions,
                                     &setup.attributes, argv.data(), environ);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (error != 0) {
        return std::unexpected(posix::system_error_text(error));
    }
    if (stderr_read) {
        // While this copy of the write end stayed open, the pipe's reader would see no end of file
        // after the child exits.
        stderr_write.reset();
        spawn_stderr_drain(command.stderr_label, std::move(stderr_read));
    }
    return pid;
}

// Gives the raw wait status. None means the limit passed or the wait failed; after a timeout the
// child is still unreaped.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        if (done < 0 && errno != EINTR) {
            return std::nullopt;
        }
        // Tested after the poll, so even a limit of 0 checks the child once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void reap_later(pid_t pid) {
    // Detached: it touches nothing but the child's pid.
    auto started = threads::spawn_detached({.name = "child-reaper"}, [pid] { reap(pid); });
    if (!started) {
        log::warn("process", "Child {} stays unreaped: {}", pid, started.error());
    }
}

// Takes a raw wait status, not an exit code: on Linux 768 gives "exit status 3" and 9 gives
// "signal 9".
std::string wait_status_text(int status) {
    if (WIFSIGNALED(status)) {
        return fmt::format("signal {}", WTERMSIG(status));
    }
    return fmt::format("exit status {}", WEXITSTATUS(status));
}

}  // namespace wim_dax::process
