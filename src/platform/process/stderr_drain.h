#pragma once

// Every child process has its standard error read by a thread of its own ("stderr-drain-"
// followed by a label), which logs each line and keeps the latest lines, so that a failure
// message can quote how the child's output ended.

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

private:
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
};

using StderrTail = std::shared_ptr<StderrTailLines>;

// Starts the drain of `pipe` (the read end of the child's standard error, which the drain then
// owns). The tail is returned also when no thread could be started; it then stays empty.
StderrTail spawn_stderr_drain(std::string_view label, posix::UniqueFd pipe,
                              std::size_t line_limit = kStderrLineLimit);

// The kept lines joined with line feeds, cut to the last `max_chars` characters.
std::string stderr_tail(const StderrTail& tail, std::size_t max_chars);

}  // namespace wim_dax::process
