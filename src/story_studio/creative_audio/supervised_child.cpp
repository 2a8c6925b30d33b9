/*
 * Starts a child with both outputs piped, polls it until it exits or is cancelled, and turns the
 * outcome into success or one message. Reader threads collect the output while the calling thread
 * alone watches the exit and the cancel flag. The call blocks for the child's whole run.
 */
#include "story_studio/creative_audio/supervised_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include <fmt/core.h>

#include "llm/refine_models/child_output.h"
#include "platform/process/child_process.h"
#include "story_studio/creative_audio/process_failure_detail.h"

namespace wim_dax::story_studio::creative_audio {
namespace {

using process::ChildProcess;
using process::ExitStatus;

// Plain descriptor numbers with no destructor: whoever holds a Pipe must close both ends or hand
// them on.
struct Pipe {
    int read = -1;
    int write = -1;
};

// Close-on-exec keeps other children started meanwhile from inheriting a write end, which would
// hold back end-of-file from the reader.
std::expected<Pipe, std::string> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return Pipe{fds[0], fds[1]};
}

// A child ended by a signal has no exit code, so WIFEXITED is tested first and such an end counts
// as failure.
bool exited_successfully(const ExitStatus& status) {
    return WIFEXITED(status.wait_status) && WEXITSTATUS(status.wait_status) == 0;
}

// One poll interval, cut short by a cancel: the exit check keeps its interval, but a stop asked
// for is acted on within a few milliseconds rather than at the next check.
void sleep_until_next_poll(const SupervisedChild& child) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kCancelCheck = std::chrono::milliseconds(10);
    const auto until = Clock::now() + child.poll_interval;
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        if (models::is_cancelled(child.cancel)) {
            return;
        }
        // With a flag, a 250 ms interval is slept in slices of at most 10 ms, the last cut to what
        // remains. With a null flag nothing can interrupt it, so it is slept in one piece.
        std::this_thread::sleep_for(
            child.cancel ? std::min<Clock::duration>(kCancelCheck, until - now) : until - now);
    }
}

}  // namespace

std::expected<void, std::string> run_supervised_child(const SupervisedChild& child) {
    const auto start_failure = [&](const std::string& why) {
        return std::unexpected(fmt::format("Failed to start {}: {}", child.name, why));
    };
    auto out = make_pipe();
    if (!out) {
        return start_failure(out.error());
    }
    auto err = make_pipe();
    if (!err) {
        ::close(out->read);
        ::close(out->write);
        return start_failure(err.error());
    }
    auto process = ChildProcess::spawn({.program = child.program,
                                        .arguments = child.arguments,
                                        .working_dir = child.working_dir,
                                        .environment = child.environment,
                                        .stdin_fd = -1,
                                        .stdout_fd = out->write,
                                        .stderr_fd = err->write,
                                        .own_process_group = true});
    ::close(out->write);
    ::close(err->write);
    // Both pipes are drained while the child runs, so it never waits on a full one.
    llm::refine_models::ChildOutputReader stdout_reader(child.name, "stdout", out->read);
    // The parent's write ends are closed by now; while they stayed open, a reader would never see
    // end-of-file, even after the child had exited.
    llm::refine_models::ChildOutputReader stderr_reader(child.name, "stderr", err->read);
    if (!process) {
        return start_failure(process.error());
    }
    std::optional<ExitStatus> status;
    while (!status) {
        // The flag is looked at before the exit, so a child that finishes in the same interval as
        // a cancel is still reported as cancelled.
        if (models::is_cancelled(child.cancel)) {
            process->kill_and_reap();
            return std::unexpected(child.cancelled_message);
        }
        auto polled = process->try_wait();
        if (!polled) {
            return std::unexpected(
                fmt::format("Failed to monitor {}: {}", child.name, polled.error()));
        }
        status = *polled;
        if (!status) {
            sleep_until_next_poll(child);
        }
    }
    // Joined only after the exit, so that collecting output never keeps the loop from noticing a
    // cancel.
    auto stdout_bytes = stdout_reader.join();
    auto stderr_bytes = stderr_reader.join();
    // Unreadable output is an error even when the child exited with 0.
    if (!stdout_bytes || !stderr_bytes) {
        return std::unexpected(
            fmt::format("Failed to read {} output: {}", child.name,
                        !stdout_bytes ? stdout_bytes.error() : stderr_bytes.error()));
    }
    if (!exited_successfully(*status)) {
        return std::unexpected(
            fmt::format("{} failed: {}", child.name,
                        process_failure_detail(*stderr_bytes, *stdout_bytes, status->text())));
    }
    return {};
}

}  // namespace wim_dax::story_studio::creative_audio
