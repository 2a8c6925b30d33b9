/*
 * Runs helper programs for the tests and watches processes by their id. run_process starts a
 * program with both output streams on one pipe, reads until that pipe closes and only then reaps
 * the child; run_or_throw and thread_stacks are built on it. wait_until_ended polls /proc instead
 * of calling waitpid, so it also works for a process that is not a child of the caller, and it
 * takes no exit status away from whoever reaps it.
 */
#include "support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace wim_dax::test {

namespace {

bool ended(pid_t pid) {
    std::ifstream stat(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return true;
    }
    // The name in parentheses may itself hold spaces or a ')', so the search runs from the right:
    // in "12 (a) b) Z 1" the state letter stands two characters after the last ')'.
    const auto close = text.rfind(')');
    return close != std::string::npos && text.compare(close + 2, 1, "Z") == 0;
}

}  // namespace

bool wait_until_ended(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ended(pid)) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

ProcessResult run_process(const std::vector<std::string>& argv) {
    ProcessResult result;
    int pipe_fds[2];
    if (argv.empty() || pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);

    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end before reading, or read would never report the end
    // of the output.
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        result.output = "could not start " + argv[0];
        return result;
    }

    // Draining comes before waitpid because a child that fills the pipe blocks until someone
    // reads. The loop ends when the last holder of the write end closes it, so a background
    // process that inherited the output prolongs the call.
    std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t n = read(pipe_fds[0], buffer.data(), buffer.size());
        if (n > 0) {
            result.output.append(buffer.data(), static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_fds[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}

void run_or_throw(const std::vector<std::string>& argv) {
    const ProcessResult result = run_process(argv);
    if (result.exit_code != 0) {
        throw std::runtime_error(argv.front() + " failed: " + result.output);
    }
}

std::string thread_stacks(pid_t pid) {
    if (run_process({"sh", "-c", "command -v gdb"}).exit_code != 0) {
        return "(gdb is not installed: no thread stacks)";
    }
    // run_process has no time limit of its own, so timeout bounds gdb at 60 s.
    const auto stacks = run_process({"timeout", "60", "gdb", "-p", std::to_string(pid), "-batch",
                                     "-nx", "-ex", "thread apply all bt 40"});
    return "Thread stacks of process " + std::to_string(pid) + ":\n" + stacks.output;
}

}  // namespace wim_dax::test
