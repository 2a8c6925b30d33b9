#include "platform/process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>

#include <fmt/core.h>

#include "platform/process/file_descriptor.h"
#include "platform/threads/thread.h"

extern char** environ;

namespace wim_dax::process {
namespace {

// The inherited environment in its own order, then the command's variables in theirs (a name
// given twice keeps its last value): a child that lists its environment shows them as given.
std::vector<std::string> child_environment(const ChildCommand& command) {
    std::vector<std::pair<std::string, std::string>> ours;
    for (const auto& [name, value] : command.environment) {
        const auto same =
            std::ranges::find(ours, name, &std::pair<std::string, std::string>::first);
        if (same != ours.end()) {
            same->second = value;
        } else {
            ours.emplace_back(name, value);
        }
    }
    std::set<std::string, std::less<>> named;
    for (const auto& [name, value] : ours) {
        named.insert(name);
    }
    std::vector<std::string> lines;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        // The first of an inherited name given twice is the one a lookup finds.
        if (named.insert(std::string(text.substr(0, equals))).second) {
            lines.emplace_back(text);
        }
    }
    for (const auto& [name, value] : ours) {
        lines.push_back(name + "=" + value);
    }
    return lines;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Everything the forked child needs, made before the fork: after it only system calls run.
struct ExecPlan {
    std::vector<std::string> argv;
    std::vector<std::string> envp;
    std::vector<char*> argv_pointers;
    std::vector<char*> envp_pointers;
    const ChildCommand* command = nullptr;
};

[[noreturn]] void fail_in_child(int report_fd) {
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report_fd, &error, sizeof(error));
    ::_exit(127);
}

bool set_limit(int resource, std::uint64_t soft, std::uint64_t hard) {
    if (soft == 0) {
        return true;
    }
    const rlimit limit{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
    return ::setrlimit(resource, &limit) == 0;
}

// In the forked child. The parent-death signal is tied to the forking thread, which is the
// long-lived spawner; a parent already gone before the signal was set ends the child here.
[[noreturn]] void exec_child(const ExecPlan& plan, pid_t parent, int report_fd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const ChildCommand& command = *plan.command;
    if (command.own_process_group && ::setpgid(0, 0) != 0) {
        fail_in_child(report_fd);
    }
    const int input_fd = command.stdin_fd >= 0 ? command.stdin_fd : ::open("/dev/null", O_RDONLY);
    if (input_fd < 0 || ::dup2(input_fd, STDIN_FILENO) < 0 ||
        ::dup2(command.stdout_fd, STDOUT_FILENO) < 0 ||
        ::dup2(command.stderr_fd, STDERR_FILENO) < 0) {
        fail_in_child(report_fd);
    }
    // Nothing else of ours reaches the child: not our sockets, not other children's pipes. The
    // report pipe closes itself on exec.
    ::close_range(STDERR_FILENO + 1, report_fd - 1, 0);
    ::close_range(report_fd + 1, ~0U, 0);
    if (!command.working_dir.empty() && ::chdir(command.working_dir.c_str()) != 0) {
        fail_in_child(report_fd);
    }
    // Processor time past the soft limit is told by SIGXCPU; the hard limit's SIGKILL follows
    // only a child that ignores it.
    if (!set_limit(RLIMIT_AS, command.address_space_limit, command.address_space_limit) ||
        !set_limit(RLIMIT_CPU, command.cpu_time_limit, command.cpu_time_limit + 5)) {
        fail_in_child(report_fd);
    }
    ::execve(plan.argv_pointers[0], plan.argv_pointers.data(), plan.envp_pointers.data());
    fail_in_child(report_fd);
}

// Moves a descriptor above the standard three, so the child's own redirections never touch it.
int above_standard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// The child's pid, or the system's sentence for why it could not start.
std::expected<pid_t, std::string> fork_and_exec(const ExecPlan& plan) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return std::unexpected(std::strerror(errno));
    }
    const FileDescriptor read_end(above_standard(pipe_fds[0]));
    std::optional<FileDescriptor> write_end(std::in_place, above_standard(pipe_fds[1]));
    if (read_end.get() < 0 || write_end->get() < 0) {
        return std::unexpected(std::strerror(EMFILE));
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return std::unexpected(std::strerror(errno));
    }
    if (pid == 0) {
        exec_child(plan, parent, write_end->get());
    }
    write_end.reset();
    int child_error = 0;
    ssize_t got = 0;
    do {
        got = ::read(read_end.get(), &child_error, sizeof(child_error));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return pid;  // the exec closed the pipe
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(std::strerror(child_error));
}

// One thread that lives as long as the program and forks every child, so that a child's
// parent-death signal fires when the program ends and not when some short-lived caller does.
class Spawner {
public:
    static Spawner& instance() {
        static Spawner* const spawner = new Spawner();  // never destroyed: its thread runs on
        return *spawner;
    }

    std::expected<pid_t, std::string> spawn(const ExecPlan& plan) {
        if (!started_) {
            return std::unexpected(started_.error());
        }
        std::promise<std::expected<pid_t, std::string>> result;
        auto future = result.get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back([&] { result.set_value(fork_and_exec(plan)); });
        }
        ready_.notify_one();
        return future.get();
    }

private:
    // Detached: the spawner it runs is never destroyed.
    Spawner() : started_(threads::spawn_detached({.name = "child-spawner"}, [this] { run(); })) {}

    void run() {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::expected<void, std::string> started_;
};

}  // namespace

std::string ExitStatus::text() const {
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
    if (command.stdout_fd < 0 || command.stderr_fd < 0) {
        return std::unexpected(std::strerror(EBADF));
    }
    ExecPlan plan{.argv = {command.program.string()},
                  .envp = child_environment(command),
                  .command = &command};
    plan.argv.insert(plan.argv.end(), command.arguments.begin(), command.arguments.end());
    plan.argv_pointers = pointers_to(plan.argv);
    plan.envp_pointers = pointers_to(plan.envp);
    auto pid = Spawner::instance().spawn(plan);
    if (!pid) {
        return std::unexpected(pid.error());
    }
    return ChildProcess(*pid, command.own_process_group);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      group_(other.group_),
      status_(std::move(other.status_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        kill_and_reap();
        pid_ = std::exchange(other.pid_, -1);
        group_ = other.group_;
        status_ = std::move(other.status_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    kill_and_reap();
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
    if (status_ || pid_ < 0) {
        return status_;
    }
    int wait_status = 0;
    rusage usage{};
    pid_t reaped = 0;
    do {
        reaped = ::wait4(pid_, &wait_status, WNOHANG, &usage);
    } while (reaped < 0 && errno == EINTR);
    if (reaped < 0) {
        return std::unexpected(std::strerror(errno));
    }
    if (reaped == 0) {
        return std::optional<ExitStatus>();
    }
    status_ = ExitStatus{wait_status, static_cast<std::uint64_t>(usage.ru_maxrss)};
    return status_;
}

void ChildProcess::kill_and_reap() {
    if (pid_ < 0 || status_) {
        return;
    }
    kill(group_ ? -pid_ : pid_, SIGKILL);
    int wait_status = 0;
    rusage usage{};
    pid_t reaped = 0;
    do {
        reaped = ::wait4(pid_, &wait_status, 0, &usage);
    } while (reaped < 0 && errno == EINTR);
    status_ = reaped == pid_ ? ExitStatus{wait_status, static_cast<std::uint64_t>(usage.ru_maxrss)}
                             : ExitStatus{};
}

}  // namespace wim_dax::process
