/*
 * Runs both kinds of work through one start function; they differ only in the name given.
 */
#include "history/task_runner.h"

#include "platform/log/log.h"

namespace wim_dax::history {

void ThreadTaskRunner::spawn(std::function<void()> task) {
    start("history-task", std::move(task));
}

void ThreadTaskRunner::spawn_blocking(std::function<void()> task) {
    start("history-blocking", std::move(task));
}

void ThreadTaskRunner::start(const std::string& name, std::function<void()> task) {
    // The caller gets no error: a task that fails to start is logged and does not run.
    if (auto started = tasks_.spawn({.name = name}, std::move(task)); !started) {
        log::error("wim_dax::managers::history", "Failed to start {}: {}", name, started.error());
    }
}

}  // namespace wim_dax::history
