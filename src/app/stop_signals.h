#pragma once

// Without a desktop there is no menu to quit from: SIGINT, SIGTERM and SIGHUP ask the
// application to end, as its quit item would.

#include <memory>

#include "platform/shell/app.h"
#include "platform/signals/signal_source.h"

namespace wim_dax::app {

// Takes the stop signals from now on; one that arrives before the watch starts waits for it.
// None, with a warning, when they cannot be taken.
std::shared_ptr<signals::SignalSource> take_stop_signals();

// Starts the watch over `source` and registers it as state; releasing it stops the watch.
void watch_stop_signals(const shell::AppHandle& app, std::shared_ptr<signals::SignalSource> source);

}  // namespace wim_dax::app
