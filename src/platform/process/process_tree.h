#pragma once

// What /proc tells of another process: whether it still runs, whether a given process
// started it, directly or through its children, and when it started.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace wim_dax::process {

// False when the process is gone or has ended and waits as a zombie for its parent.
bool process_running(pid_t pid);

// True for `ancestor` itself and for every process below it.
bool descends_from(pid_t pid, pid_t ancestor);

// When the process was made, in clock ticks since boot; none when it has gone. Of two processes
// one program forked in turn, the later never has the smaller value.
std::optional<std::uint64_t> process_start_ticks(pid_t pid);

// That start on the steady clock; none when the clocks cannot be read or it lies ahead.
std::optional<std::chrono::steady_clock::time_point> steady_time_of_start(std::uint64_t ticks);

}  // namespace wim_dax::process
