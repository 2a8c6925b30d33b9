#pragma once

// What /proc tells of another process: whether it still runs, and whether a given process
// started it, directly or through its children.

#include <sys/types.h>

namespace wim_dax::process {

// False when the process is gone or has ended and waits as a zombie for its parent.
bool process_running(pid_t pid);

// True for `ancestor` itself and for every process below it.
bool descends_from(pid_t pid, pid_t ancestor);

}  // namespace wim_dax::process
