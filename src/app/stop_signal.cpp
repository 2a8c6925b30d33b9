/*
 * Keeps the stop signals blocked and collects them with sigwait, so no signal handler runs.
 * block_stop_signals comes first, before other threads start, since a thread inherits the mask of
 * its creator.
 */
#include "app/stop_signal.h"

#include <pthread.h>

#include <csignal>

namespace wim_dax::app {
namespace {

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void block_stop_signals() {
    const sigset_t set = stop_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int wait_for_stop_signal() {
    const sigset_t set = stop_signals();
    int signal_number = 0;
    // sigwait returns an error number when it fails; the loop then waits again.
    while (sigwait(&set, &signal_number) != 0) {
    }
    return signal_number;
}

}  // namespace wim_dax::app
