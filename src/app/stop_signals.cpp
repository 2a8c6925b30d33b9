/*
 * Turns a pending stop signal into app->exit(0), called from a thread of its own.
 * take_stop_signals opens the source, or gives null; watch_stop_signals hands it to the thread and
 * registers a StopSignalWatch as application state, which ends the thread when released.
 */
#include "app/stop_signals.h"

#include <csignal>
#include <cstring>

#include "app/log_targets.h"
#include "app/thread_start.h"
#include "platform/log/log.h"

namespace wim_dax::app {
namespace {

class StopSignalWatch {
public:
    StopSignalWatch(std::shared_ptr<signals::SignalSource> source, threads::Thread thread)
        : source_(std::move(source)), thread_(std::move(thread)) {}
    // The source is closed first because that ends the loop in `watch`; a join before it would
    // wait for a thread nobody told to stop.
    ~StopSignalWatch() {
        source_->close();
        thread_.join();
    }

private:
    std::shared_ptr<signals::SignalSource> source_;
    threads::Thread thread_;
};

void watch(const shell::AppHandle& app, signals::SignalSource& source) {
    while (!source.is_closed()) {
        // Pending signals are taken before waiting, so one that came before the thread started is
        // acted on. Only the first of a batch is logged.
        const auto pending = source.take_pending();
        if (pending.empty()) {
            source.wait();
            continue;
        }
        log::info(kRootLogTarget, "Received SIG{}; quitting", sigabbrev_np(pending.front()));
        app->exit(0);
    }
}

}  // namespace

std::shared_ptr<signals::SignalSource> take_stop_signals() {
    auto source = signals::SignalSource::create({SIGINT, SIGTERM, SIGHUP});
    if (!source) {
        log::warn(kRootLogTarget, "Quitting by signal is not available: {}", source.error());
        return nullptr;
    }
    return std::move(*source);
}

void watch_stop_signals(const shell::AppHandle& app,
                        std::shared_ptr<signals::SignalSource> source) {
    if (!source) {
        return;
    }
    auto thread = spawn_or_stop({.name = "stop-signals"}, [app, source] { watch(app, *source); });
    app->manage(std::make_shared<StopSignalWatch>(std::move(source), std::move(thread)));
}

}  // namespace wim_dax::app
