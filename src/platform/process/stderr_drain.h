#pragma once

// Every child process has its standard error read by a thread of its own ("stderr-drain-"
// followed by a label), which logs each line and keeps the latest lines, so that a failure
// message can quote how the child's output ended.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/posix/unique_fd.h"

namespace wim_dax::process {

inline constexpr std::size_t kStderrTailLines = 80;
// A longer line is kept cut to this many bytes and marked; the rest of it is dropped.
inline constexpr std::size_t kStderrLineLimit = 16 * 1024;

// The latest lines of one child's standard error, oldest first; shared by the drain thread and
// whoever started the child.
class StderrTailLines {
public:
    void append(std::string line);
    std::string joined() const;
    // The drain reached the end of the stream (or never ran).
    void close();
    bool wait_closed(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable closed_changed_;
    std::deque<std::string> lines_;
    bool closed_ = false;
};

using StderrTail = std::shared_ptr<StderrTailLines>;

// Starts the drain of `pipe` (the read end of the child's standard error, which the drain then
// owns). The tail is returned also when no thread could be started; it then stays empty.
StderrTail spawn_stderr_drain(std::string_view label, posix::UniqueFd pipe,
                              std::size_t line_limit = kStderrLineLimit);

// The kept lines joined with line feeds, cut to the last `max_chars` characters.
std::string stderr_tail(const StderrTail& tail, std::size_t max_chars);

// How long a child that has ended is given for its last lines to reach the tail.
inline constexpr std::chrono::milliseconds kExitDrainWait{1000};

// As `stderr_tail`, for a child that has ended: its last lines may still be in the pipe, so the
// drain is first given up to `kExitDrainWait` to reach the end of the stream.
std::string stderr_tail_after_exit(const StderrTail& tail, std::size_t max_chars);

}  // namespace wim_dax::process
