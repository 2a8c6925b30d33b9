#pragma once

// Abandoning whatever dictation is under way and returning to idle, and the orderly end of the
// application.

#include <atomic>
#include <chrono>
#include <functional>

#include "http_api/http_api_server.h"
#include "platform/shell/app.h"
#include "platform/shell/event_loop.h"

namespace wim_dax::app {

// May run any number of times, on any thread, also when nothing is under way.
void cancel_current_operation(const shell::AppHandle& app);

void shutdown_app(const shell::AppHandle& app);

// Runs `work` on a thread of its own and waits for it at most `limit`; false when the limit
// passed first (the work then finishes unobserved).
bool finish_within(std::chrono::milliseconds limit, std::function<void()> work);

// Stops the local HTTP interface, waiting at most 2 s (`limit` in tests).
void stop_http_api_with_timeout(std::shared_ptr<http_api::HttpApiServerSlot> slot,
                                std::chrono::milliseconds limit = std::chrono::seconds(2));

// The run-event handler: the first exit request (or exit) shuts the application down once,
// after holding it back once for a meeting to finish (at most 20 s) and for a dictation under
// way to stop and reach the history (at most 5 s); a start or a reopen shows the main window
// when it is meant to be visible.
class RunEventHandler {
public:
    void operator()(const shell::AppHandle& app, shell::RunEvent& event);

private:
    std::atomic<bool> exit_deferred_{false};
    std::atomic<bool> shutdown_started_{false};
};

}  // namespace wim_dax::app
