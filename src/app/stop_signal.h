#pragma once

namespace wim_dax::app {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and in every thread started after it,
// so that they can only be taken by wait_for_stop_signal.
void block_stop_signals();

// Waits until one of the stop signals arrives and returns its number.
int wait_for_stop_signal();

}  // namespace wim_dax::app
