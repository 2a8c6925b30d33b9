#pragma once

// Whether a process was started by another one, directly or through its children, as /proc
// tells it while both run.

#include <sys/types.h>

namespace wim_dax::process {

// True for `ancestor` itself and for every process below it.
bool descends_from(pid_t pid, pid_t ancestor);

}  // namespace wim_dax::process
