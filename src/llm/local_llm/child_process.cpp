/*
 * Starts a child program with its own output descriptors and environment, and sees to it that the
 * child is killed and reaped when its owner goes away. spawn prepares the file actions, arguments
 * and environment and hands the process id to a ChildProcess. From then on pid_ and status_ tell
 * the state: a negative pid_ means no child is owned, and a filled status_ means the child has
 * been reaped. try_wait and kill_and_reap both test these first, so a process id is not waited for
 * or signalled after its end.
 */
#include "llm/local_llm/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include <fmt/core.h>

// Declared outside the namespace so that it names the C library's own variable.
extern char** environ;

namespace wim_dax::llm::local_llm {
namespace {

// The inherited environment with the command's own variables set over it.
std::vector<std::string> child_environment(const ChildCommand& command) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string_view::npos) {
            // emplace keeps the first of two entries with the same name; the command's variables
            // below use assignment instead, so they win. Entries without "=" are dropped.
            variables.emplace(std::string(text.substr(0, equals)),
                              std::string(text.substr(equals + 1)));
        }
    }
    for (const auto& [name, value] : command.environment) {
        variables[name] = value;
    }
    std::vector<std::string> lines;
    lines.reserve(variables.size());
    for (const auto& [name, value] : variables) {
        lines.push_back(name + "=" + value);
    }
    return lines;
}

// The list ends with the null pointer that posix_spawn expects. The pointers lead into the strings
// themselves, so the vector must stay alive and unchanged until the spawn is done.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Pairs init with destroy on every way out of spawn. Copying is barred because two owners would
// destroy the same actions twice.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

std::string ExitStatus::text() const {
    // A wait status packs several things into one number: 256 gives "exit status: 1", and 9 gives
    // "signal: 9 (SIGKILL)".
    if (WIFEXITED(wait_status)) {
        return fmt::format("exit status: {}", WEXITSTATUS(wait_status));
    }
    if (WIFSIGNALED(wait_status)) {
        const int signal = WTERMSIG(wait_status);
        const char* name = sigabbrev_np(signal);
        return name != nullptr ? fmt::format("signal: {} (SIG{})", signal, name)
                               : fmt::format("signal: {}", signal);
    }
    return fmt::format("wait status: {}", wait_status);
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(const ChildCommand& command) {
    SpawnActions actions;
    // The child carries these out in the order they are added. Both dup2 steps must precede the
    // closing of everything above descriptor 2, which would otherwise close their sources. A
    // relative program path is looked up after the change of folder.
    const int results[] = {
        posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        posix_spawn_file_actions_adddup2(actions.get(), command.stdout_fd, STDOUT_FILENO),
        posix_spawn_file_actions_adddup2(actions.get(), command.stderr_fd, STDERR_FILENO),
        // Nothing else of ours reaches the child: not our sockets, not other children's pipes.
        posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1),
        command.working_dir.empty()
            ? 0
            : posix_spawn_file_actions_addchdir_np(actions.get(), command.working_dir.c_str()),
    };
    for (const int result : results) {
        if (result != 0) {
            return std::unexpected(std::strerror(result));
        }
    }
    std::vector<std::string> argv{command.program.string()};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    std::vector<std::string> envp = child_environment(command);
    auto argv_pointers = pointers_to(argv);
    auto envp_pointers = pointers_to(envp);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int spawned = posix_spawn(&pid, command.program.c_str(), actions.get(), nullptr,
                                    argv_pointers.data(), envp_pointers.data());
    if (spawned != 0) {
        return std::unexpected(std::strerror(spawned));
    }
    return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::move(other.status_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far must be ended first, or its process id would be lost and it would
        // never be reaped.
        kill_and_reap();
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::move(other.status_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    kill_and_reap();
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
    // Once reaped, the process id may belong to another process, so the stored status is returned
    // instead of waiting again.
    if (status_ || pid_ < 0) {
        return status_;
    }
    int wait_status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(pid_, &wait_status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped < 0) {
        return std::unexpected(std::strerror(errno));
    }
    // Zero means the child is still running, reported as an empty optional and not as an error.
    if (reaped == 0) {
        return std::optional<ExitStatus>();
    }
    status_ = ExitStatus{wait_status};
    return status_;
}

void ChildProcess::kill_and_reap() {
    if (pid_ < 0 || status_) {
        return;
    }
    // SIGKILL cannot be caught or ignored, so the blocking wait below is for a child that is
    // already ending.
    kill(pid_, SIGKILL);
    int wait_status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(pid_, &wait_status, 0);
    } while (reaped < 0 && errno == EINTR);
    // A status is stored even when the wait fails, which keeps later calls from signalling this
    // process id again.
    status_ = ExitStatus{reaped == pid_ ? wait_status : 0};
}

}  // namespace wim_dax::llm::local_llm
