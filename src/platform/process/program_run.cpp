/*
 * Starts a child with both output streams on pipes, reads them until they end, then reaps the
 * child and reports its exit code. Both public functions go through run_program and differ in what
 * they hand it: run_to_end can pass a cancel flag and collects standard output, while
 * run_streaming passes a sink. The order matters: the parent's write ends are closed before drain
 * starts, and the wait for the child comes after the reading.
 */
#include "platform/process/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"

extern char** environ;

namespace wim_dax::process {
namespace {

// Applies only when a sink is given; without one, standard error is collected whole.
constexpr std::size_t kStreamingErrorCap = 65'536;

struct Pipe {
    posix::UniqueFd read;
    posix::UniqueFd write;
};

std::expected<Pipe, std::string> make_pipe() {
    int ends[2];
    // Close-on-exec keeps these ends out of the child, which gets its streams only through the
    // duplicates made by the spawn actions.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return std::unexpected(posix::os_error_text(errno));
    }
    return Pipe{posix::UniqueFd(ends[0]), posix::UniqueFd(ends[1])};
}

// Ties the spawn actions to a scope, so that every return from run_program destroys them. Copying
// is barred because two owners would destroy the same actions twice.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

// Both streams read side by side until each ends, so that neither pipe fills and stalls the
// child.
// False when the cancel flag or the output sink ended the wait.
bool drain(posix::UniqueFd& out, posix::UniqueFd& err, ProgramRun& run,
           const std::atomic<bool>* cancel, const OutputSink* output) {
    // Slot 0 is standard output and slot 1 standard error, in both arrays; the loop relies on the
    // shared index.
    std::array<pollfd, 2> fds{pollfd{out.get(), POLLIN, 0}, pollfd{err.get(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&run.standard_output, &run.standard_error};
    char buffer[65536];
    int open = 2;
    while (open > 0) {
        if (cancel != nullptr && cancel->load()) {
            run.cancelled = true;
            return false;
        }
        // With a cancel flag, poll wakes after 250 ms even when the child is silent, so that the
        // flag is looked at again; without one it sleeps until there is something to read.
        if (::poll(fds.data(), fds.size(), cancel != nullptr ? 250 : -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return true;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // Not only POLLIN counts: a closed write end may show as POLLHUP alone, and the read
            // below then returns 0 and ends that stream.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                // poll skips negative descriptors, so an ended stream stays in its slot without
                // waking the loop. The descriptor itself remains owned by the caller's UniqueFd.
                fds[i].fd = -1;
                --open;
                continue;
            }
            const std::string_view piece(buffer, static_cast<std::size_t>(got));
            if (i == 0 && output != nullptr) {
                if (!(*output)(piece)) {
                    run.stopped = true;
                    return false;
                }
                continue;
            }
            // Beside a sink, standard error is a report to read, kept to its opening.
            const std::size_t room =
                output != nullptr
                    ? kStreamingErrorCap - std::min(kStreamingErrorCap, sinks[i]->size())
                    : piece.size();
            // With a sink, 60,000 bytes held and a piece of 10,000, room is 5,536; the rest is
            // dropped. Reading goes on past the cap, so the child never blocks on a full pipe.
            sinks[i]->append(piece.substr(0, room));
        }
    }
    return true;
}

// Our environment with the additions replacing variables of the same name.
std::vector<std::string> child_environment(const EnvironmentAdditions& additions) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // An entry without '=' is compared whole, as find then gives npos. Comparing full names
        // keeps PATHEXT when only PATH is replaced.
        const auto name = text.substr(0, text.find('='));
        if (std::ranges::none_of(additions, [&](const auto& a) { return a.first == name; })) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : additions) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// Builds the null-terminated array that posix_spawnp expects; the extra element stays null. The
// pointers borrow from `texts`, which must outlive the result and stay unchanged.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> out(texts.size() + 1, nullptr);
    std::transform(texts.begin(), texts.end(), out.begin(),
                   [](const std::string& text) { return const_cast<char*>(text.c_str()); });
    return out;
}

std::expected<ProgramRun, std::string> run_program(const std::vector<std::string>& argv,
                                                   const EnvironmentAdditions& environment,
                                                   const std::atomic<bool>* cancel,
                                                   std::span<const int> inherited,
                                                   const OutputSink* output) {
    auto out = make_pipe();
    auto err = make_pipe();
    if (!out || !err) {
        return std::unexpected(out ? err.error() : out.error());
    }
    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, out->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, err->write.get(), STDERR_FILENO);
    for (const int fd : inherited) {
        // A descriptor duplicated onto itself loses its close-on-exec flag in the child alone.
        posix_spawn_file_actions_adddup2(&spawn.actions, fd, fd);
    }
    auto args = pointers(argv);
    // Named rather than passed as a temporary, because `env` points into these strings until the
    // spawn is done.
    const auto env_texts = child_environment(environment);
    auto env = pointers(env_texts);
    pid_t pid = 0;
    // The result is itself the error number, so errno is not consulted. `argv` must hold at least
    // the program, since front() is taken unchecked.
    const int spawned =
        posix_spawnp(&pid, argv.front().c_str(), &spawn.actions, nullptr, args.data(), env.data());
    if (spawned != 0) {
        return std::unexpected(posix::os_error_text(spawned));
    }
    // While the parent held a write end, the reads would never reach end of file and drain would
    // wait forever after the child had ended.
    out->write.reset();
    err->write.reset();
    ProgramRun run;
    if (!drain(out->read, err->read, run, cancel, output)) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    // Reached after a kill as well, so a cancelled or stopped child leaves no zombie. A signal
    // interrupting the wait only repeats it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        run.exit_code = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace

std::expected<ProgramRun, std::string> run_to_end(const std::vector<std::string>& argv,
                                                  const EnvironmentAdditions& environment,
                                                  const std::atomic<bool>* cancel,
                                                  std::span<const int> inherited) {
    return run_program(argv, environment, cancel, inherited, nullptr);
}

std::expected<ProgramRun, std::string> run_streaming(const std::vector<std::string>& argv,
                                                     const OutputSink& sink,
                                                     std::span<const int> inherited) {
    return run_program(argv, {}, nullptr, inherited, &sink);
}

}  // namespace wim_dax::process
