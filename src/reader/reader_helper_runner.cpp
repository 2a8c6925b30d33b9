/*
 * Runs a helper program as a child process and turns its outcome into either its output or an
 * error message. run_reader_helper calls run_child_captured, which makes two pipes, spawns the
 * child, starts one thread per pipe and polls the child until it ends or the limit passes. The
 * threads must read while the child runs, since a child blocked on a full pipe would not exit.
 * Each thread owns its read end and closes it, and its result may be read only after a join.
 */
#include "reader/reader_helper_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "platform/threads/thread.h"
#include "reader/builtin_readers.h"
#include "reader/reader_text.h"

namespace wim_dax::reader {
namespace {

using process::ChildProcess;

constexpr std::string_view kLogTarget = "wim_dax::reader";
constexpr std::string_view kTookTooLong = "This document took too long to process and was stopped.";
constexpr std::string_view kTooMuchData = "This document produced too much data to open safely.";
constexpr std::size_t kReadChunk = 16'384;
constexpr auto kPollInterval = std::chrono::milliseconds(40);

struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

std::optional<Pipe> make_pipe() {
    int fds[2];
    // Close-on-exec keeps other programs started meanwhile from inheriting the write end, which
    // would hold the pipe open and delay the end of the read.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    return Pipe{fds[0], fds[1]};
}

// A reader thread's result, handed over when the thread is joined.
struct PipeReader {
    // Shared with the thread, so a detached thread can still write its result after this struct is
    // gone.
    std::shared_ptr<CappedRead> result = std::make_shared<CappedRead>();
    threads::Thread thread;
};

// Takes over `fd` in both outcomes: the thread's read_pipe_capped closes it, or it is closed here
// when the thread cannot start. Callers must not close it again.
std::expected<PipeReader, std::string> start_reader(std::string name, int fd, std::uint64_t cap) {
    PipeReader reader;
    auto result = reader.result;
    auto thread = threads::spawn({.name = std::move(name)},
                                 [result, fd, cap] { *result = read_pipe_capped(fd, cap); });
    if (!thread) {
        ::close(fd);
        return std::unexpected(thread.error());
    }
    reader.thread = std::move(*thread);
    return reader;
}

// Only the timeout is fatal here; it shares its sentence with the processor-time refusal in
// limit_refusal.
ReaderHelperError helper_error(const ChildRunFailure& failure) {
    switch (failure.stage) {
        case ChildRunFailure::Stage::Start:
            return {"Failed to start Reader helper: " + failure.detail};
        case ChildRunFailure::Stage::CaptureOutput:
            return {"Failed to capture Reader helper output."};
        case ChildRunFailure::Stage::CaptureErrors:
            return {"Failed to capture Reader helper errors."};
        case ChildRunFailure::Stage::Wait:
            return {"Failed to wait for Reader helper: " + failure.detail};
        case ChildRunFailure::Stage::TimedOut:
            break;
    }
    return {std::string(kTookTooLong), true};
}

// A helper stopped by its own limits: out of address space (the extractor's exit status 3) or
// out of processor time (SIGXCPU).
std::optional<ReaderHelperError> limit_refusal(const ExitStatus& status) {
    const int wait_status = status.wait_status;
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == kHelperOutOfMemoryStatus) {
        return ReaderHelperError{std::string(kTooMuchData), true};
    }
    if (WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGXCPU) {
        return ReaderHelperError{std::string(kTookTooLong), true};
    }
    return std::nullopt;
}

}  // namespace

CappedRead read_pipe_capped(int fd, std::uint64_t cap) {
    CappedRead read;
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        // Room shrinks to 0 at the cap and cannot wrap below it. With a cap of 20,000 and two full
        // reads of 16,384, the first is kept whole, the second keeps 3,616 bytes and sets
        // `truncated`; output of exactly `cap` bytes does not set it.
        const std::uint64_t room = cap - std::min<std::uint64_t>(cap, read.bytes.size());
        const auto keep = static_cast<std::size_t>(std::min<std::uint64_t>(room, got));
        read.bytes.append(chunk, keep);
        // Past the cap the loop still reads, so the writer is not held up by a full pipe.
        if (keep < static_cast<std::size_t>(got)) {
            read.truncated = true;
        }
    }
    ::close(fd);
    return read;
}

std::string describe_process_failure(std::string_view context, const FinishedChild& child) {
    const std::string_view detail = child.error_text;
    if (!detail.empty()) {
        return fmt::format("{}: {}", context, detail);
    }
    const int status = child.status.wait_status;
    // WCOREDUMP has a meaning only for a child ended by a signal, so the signal test comes first.
    const bool core = WIFSIGNALED(status) && WCOREDUMP(status);
    return fmt::format("{}: {}{}", context, child.status.text(), core ? " (core dumped)" : "");
}

std::expected<FinishedChild, ChildRunFailure> run_child_captured(
    ChildCommand command, std::optional<std::chrono::milliseconds> limit,
    std::uint64_t stdout_cap) {
    const auto out_pipe = make_pipe();
    if (!out_pipe) {
        return std::unexpected(ChildRunFailure{ChildRunFailure::Stage::CaptureOutput, {}});
    }
    const auto err_pipe = make_pipe();
    if (!err_pipe) {
        ::close(out_pipe->read_end);
        ::close(out_pipe->write_end);
        return std::unexpected(ChildRunFailure{ChildRunFailure::Stage::CaptureErrors, {}});
    }
    // A helper stopped at its limit takes the programs it started with it.
    command.own_process_group = true;
    command.stdout_fd = out_pipe->write_end;
    command.stderr_fd = err_pipe->write_end;
    auto child = ChildProcess::spawn(command);
    // Only the child writes to the pipes, so each read ends when the child and its own
    // children have closed them.
    ::close(out_pipe->write_end);
    ::close(err_pipe->write_end);
    if (!child) {
        ::close(out_pipe->read_end);
        ::close(err_pipe->read_end);
        return std::unexpected(ChildRunFailure{ChildRunFailure::Stage::Start, child.error()});
    }

    auto out_reader = start_reader("reader-helper-out", out_pipe->read_end, stdout_cap);
    // start_reader has already closed the output pipe's read end, so only the error pipe's is
    // left.
    if (!out_reader) {
        ::close(err_pipe->read_end);
        child->kill_and_reap();
        return std::unexpected(ChildRunFailure{ChildRunFailure::Stage::CaptureOutput, {}});
    }
    auto err_reader = start_reader("reader-helper-err", err_pipe->read_end, kHelperStderrCap);
    // The kill comes before the join: the output thread reads until the pipe's writers are gone,
    // so joining first would wait for the child to end by itself.
    if (!err_reader) {
        child->kill_and_reap();
        out_reader->thread.join();
        return std::unexpected(ChildRunFailure{ChildRunFailure::Stage::CaptureErrors, {}});
    }

    const auto started = std::chrono::steady_clock::now();
    bool timed_out = false;
    for (;;) {
        // The status is asked for before the clock, so a child that has ended counts as finished
        // even past the limit. With a limit of 100 ms, checks fall near 0, 40, 80 and 120 ms, and
        // the kill comes at about 120 ms.
        auto waited = child->try_wait();
        if (!waited) {
            child->kill_and_reap();
            out_reader->thread.detach();
            err_reader->thread.detach();
            return std::unexpected(ChildRunFailure{ChildRunFailure::Stage::Wait, waited.error()});
        }
        if (*waited) {
            break;
        }
        if (limit && std::chrono::steady_clock::now() - started >= *limit) {
            child->kill_and_reap();
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    if (timed_out) {
        // A grandchild may still hold the pipes; the readers end when it lets them go.
        out_reader->thread.detach();
        err_reader->thread.detach();
        return std::unexpected(ChildRunFailure{ChildRunFailure::Stage::TimedOut, {}});
    }
    // Joining makes the threads' writes visible here and ensures that both results are complete
    // before they are moved or read.
    out_reader->thread.join();
    err_reader->thread.join();
    FinishedChild finished{
        .status = *child->exit_status(),
        .output = std::move(*out_reader->result),
        .error_text = std::string(text::trim(text::utf8_lossy(err_reader->result->bytes)))};
    return finished;
}

std::expected<std::string, ReaderHelperError> run_reader_helper(ChildCommand command,
                                                                std::uint64_t time_limit_seconds,
                                                                std::uint64_t stdout_cap) {
    // Kept for the log line, since `command` is moved from in the next call.
    const std::filesystem::path program = command.program;
    auto finished = run_child_captured(std::move(command), std::chrono::seconds(time_limit_seconds),
                                       stdout_cap);
    if (!finished) {
        return std::unexpected(helper_error(finished.error()));
    }
    log::info(kLogTarget, "Reader helper {} ended with {}; peak memory {} KiB",
              program.filename().string(), finished->status.text(),
              finished->status.peak_memory_kib);
    // Tested before the exit status, so cut-off output is refused even when the helper exits with
    // 0.
    if (finished->output.truncated) {
        return std::unexpected(ReaderHelperError{std::string(kTooMuchData), true});
    }
    // Tested before the standard error text, so status 3 gives the fixed fatal sentence whatever
    // the helper printed.
    if (auto refused = limit_refusal(finished->status)) {
        return std::unexpected(std::move(*refused));
    }
    const int wait_status = finished->status.wait_status;
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) {
        return std::move(finished->output.bytes);
    }
    // The helper's own message is preferred to the bare status; neither of these last two errors
    // is fatal.
    if (!finished->error_text.empty()) {
        return std::unexpected(ReaderHelperError{std::move(finished->error_text)});
    }
    return std::unexpected(
        ReaderHelperError{"Reader helper exited with status " + finished->status.text()});
}

}  // namespace wim_dax::reader
