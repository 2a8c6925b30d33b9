#pragma once

// Which thread runs the shell's event loop (the one tasks posted to the main thread run on).
// The loop marks its thread when it starts running.

namespace wim_dax::threads {

void mark_main_loop_thread();

// False on every other thread, and everywhere before a loop has run.
bool is_main_loop_thread();

}  // namespace wim_dax::threads
