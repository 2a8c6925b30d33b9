#pragma once

// Which thread runs the shell's event loop (the one tasks posted to the main thread run on).
// The thread that opens the display or makes the loop marks itself, so that setup on it counts
// as the main thread before the loop runs; the loop marks its thread again when it starts.

namespace wim_dax::threads {

void mark_main_loop_thread();

// False on every other thread, and everywhere before a thread was marked.
bool is_main_loop_thread();

}  // namespace wim_dax::threads
