#pragma once

#include <sys/types.h>

namespace wim_dax::platform::native_bridge {

// False when the process is gone or has ended and waits as a zombie for its parent.
bool process_running(pid_t pid);

}  // namespace wim_dax::platform::native_bridge
