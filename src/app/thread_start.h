#pragma once

// Background threads of the application. The system refusing a new thread leaves the program
// in no state to go on, so it stops with "failed to spawn thread" and the system's reason.

#include <functional>

#include "platform/threads/thread.h"

namespace wim_dax::app {

threads::Thread spawn_or_stop(threads::ThreadOptions options, std::function<void()> body);
void spawn_detached_or_stop(threads::ThreadOptions options, std::function<void()> body);

// Ends the process at once with `status` after writing `message` to standard error; the
// event loop and other threads are not waited for.
[[noreturn]] void stop_process(int status, std::string_view message);

}  // namespace wim_dax::app
