#pragma once

// Abandoning whatever dictation is under way and returning to idle, and the orderly end of the
// application.

#include <atomic>

#include "platform/shell/app.h"
#include "platform/shell/event_loop.h"

namespace wim_dax::app {

// May run any number of times, on any thread, also when nothing is under way.
void cancel_current_operation(const shell::AppHandle& app);

void shutdown_app(const shell::AppHandle& app);

// The run-event handler: the first exit request (or exit) shuts the application down once; a
// start or a reopen shows the main window when it is meant to be visible.
class RunEventHandler {
public:
    void operator()(const shell::AppHandle& app, shell::RunEvent& event);

private:
    std::atomic<bool> shutdown_started_{false};
};

}  // namespace wim_dax::app
