/*
 * Starts programs with posix_spawnp, gathers what they write through pipes and reaps them with
 * waitpid. In a BackgroundProcess a reader thread moves the pipe into output_ under mutex_ and
 * signals grew_, which wait_for_output sleeps on. Once the child is reaped, finish_reading kills
 * what is left of its process group and joins the reader, so the output no longer changes after
 * that. run_until_ready drives one such object from start to SIGTERM, while run_process_split does
 * its own spawning and polls two pipes in the calling thread.
 */
#include "support/background_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace wim_dax::test {
namespace {

// The pointers borrow the strings in `argv`, which must stay alive and unchanged until the spawn
// call has returned. The closing null pointer marks the end of the list for exec.
std::vector<char*> c_args(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    return args;
}

// Appends what is there to read; false at the end of the stream.
bool read_some(int fd, std::string& out) {
    std::array<char, 4096> buffer;
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // An interrupted read counts as "go on" with nothing appended; any other error ends the stream
    // just as end of file does.
    if (n < 0 && errno == EINTR) {
        return true;
    }
    if (n <= 0) {
        return false;
    }
    out.append(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

// Like `read_some`, but also false once `closing` is set and nothing came for a while: a
// grandchild may keep the pipe open after the program ended.
bool read_until_closing(int fd, std::string& out, const std::atomic<bool>& closing) {
    // The 100 ms limit lets the loop look at `closing` although the pipe is silent. Data that
    // keeps coming is still read after `closing` is set, and only the first quiet 100 ms end the
    // loop. A hang-up also wakes poll, and the read then finds the end of the stream.
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    const int polled = ::poll(&ready, 1, 100);
    if (polled == 0 || (polled < 0 && errno == EINTR)) {
        return !closing.load();
    }
    return polled > 0 && read_some(fd, out);
}

// An exit with status 3 gives 3; an end by SIGKILL gives -1.
int exit_code_of(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
    int fds[2];
    // An empty `argv` is tested first, so no pipe is made for it. After either failure pid_ stays
    // -1, which the other methods take as "never started".
    if (argv.empty() || ::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Copies made by dup2 do not inherit O_CLOEXEC, so the program keeps descriptors 1 and 2 while
    // the original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    // A group of its own, so that what it starts goes with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means that the child's own pid becomes the group's number, which is why
    // finish_reading can address the group as -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    auto args = c_args(argv);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed by now; were it still open, the reader would never see the
    // end of the stream.
    if (spawned != 0) {
        ::close(fds[0]);
        return;
    }
    pid_ = pid;
    // The thread owns the read end and closes it itself. It polls and reads into `chunk` without
    // the lock, so output() and the waiting methods are held up only for the short append.
    reader_ = std::thread([this, fd = fds[0]] {
        std::string chunk;
        while (read_until_closing(fd, chunk, closing_)) {
            std::lock_guard lock(mutex_);
            output_ += chunk;
            chunk.clear();
            grew_.notify_all();
        }
        ::close(fd);
    });
}

BackgroundProcess::~BackgroundProcess() {
    // A set exit_code_ means that the child was already reaped and its pid may have been reused,
    // so it must not be signalled again. Otherwise waitpid may block here, as SIGKILL cannot be
    // ignored.
    if (pid_ > 0 && !exit_code_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Needed on every path: destroying a std::thread that is still joinable terminates the test
    // program.
    finish_reading();
}

void BackgroundProcess::finish_reading() {
    // Once only: later, the group's number may belong to another program.
    if (closing_.exchange(true)) {
        return;
    }
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
    }
    // The group is killed before the join, so that grandchildren let go of the pipe and the reader
    // comes to its end sooner. A process that left the group can still hold the pipe, and then
    // closing_ ends the reader.
    if (reader_.joinable()) {
        reader_.join();
    }
}

void BackgroundProcess::send_signal(int signal_number) const {
    if (pid_ > 0 && !exit_code_) {
        ::kill(pid_, signal_number);
    }
}

std::string BackgroundProcess::output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

std::size_t BackgroundProcess::occurrences(std::string_view text) const {
    std::size_t count = 0;
    // The search resumes one character after each hit, so overlapping hits count: "aa" occurs
    // twice in "aaa".
    for (auto at = output_.find(text); at != std::string::npos; at = output_.find(text, at + 1)) {
        ++count;
    }
    return count;
}

bool BackgroundProcess::wait_for_output(std::string_view text, std::chrono::milliseconds timeout,
                                        std::size_t times) const {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so text that has already arrived returns at once,
    // and it is tested once more when the time runs out.
    return grew_.wait_for(lock, timeout, [&] { return occurrences(text) >= times; });
}

// Polls without blocking, about every 10 ms. The child is checked before the deadline, so a
// timeout of zero still notices a program that has ended. Later calls return the stored status
// without touching the pid again.
std::optional<int> BackgroundProcess::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0 || exit_code_) {
        return exit_code_;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exit_code_ = exit_code_of(status);
            // This joins the reader, so once a status has been returned, output() holds all that
            // was collected.
            finish_reading();
            return exit_code_;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

StartedProcessResult run_until_ready(const std::vector<std::string>& argv, std::string_view ready) {
    using namespace std::chrono_literals;
    BackgroundProcess process(argv);
    StartedProcessResult result;
    // Generous: a sanitizer build on a loaded two-core machine starts slowly.
    result.ready = process.wait_for_output(ready, 60s);
    process.send_signal(SIGTERM);
    // The -1 also stands for a program that did not start or is still running after the 60
    // seconds; the destructor kills the latter.
    result.exit_code = process.wait(60s).value_or(-1);
    // Taken after the wait, so that it includes what the program wrote while shutting down.
    result.output = process.output();
    return result;
}

SplitProcessResult run_process_split(const std::vector<std::string>& argv, std::string_view input) {
    SplitProcessResult result;
    int in[2], out[2], err[2];
    if (argv.empty() || ::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    auto args = c_args(argv);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies. If the parent kept the write ends of `out` and `err`, the loop
    // below would never reach the end of either stream.
    for (const int fd : {in[0], out[1], err[1]}) {
        ::close(fd);
    }
    if (spawned != 0) {
        for (const int fd : {in[1], out[0], err[0]}) {
            ::close(fd);
        }
        result.err = "could not start " + argv[0];
        return result;
    }
    // The input is written in a thread of its own, so that a child that writes before it
    // reads cannot stall the test.
    std::thread writer([fd = in[1], bytes = std::string(input)] {
        // A pipe may take only part of the bytes: if 65536 of 100000 are written, the next round
        // offers the remaining 34464. Closing the descriptor afterwards is what tells the child
        // that its input is complete.
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0 && errno != EINTR) {
                break;
            }
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        ::close(fd);
    });
    // Both outputs are polled together, since a child blocked on a full error pipe would never
    // finish the output that a one-by-one reader waits for.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_streams = 2;
    while (open_streams > 0) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a hang-up without data is reported as
            // POLLHUP, and the read then returns the end of the stream.
            if (fds[i].fd >= 0 && fds[i].revents != 0 && !read_some(fds[i].fd, *sinks[i])) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the finished stream drops out while the
                // other goes on.
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    writer.join();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = exit_code_of(status);
    return result;
}

}  // namespace wim_dax::test
