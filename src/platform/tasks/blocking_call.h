#pragma once

// One piece of blocking work run on the runtime's blocking pool while the caller waits for its
// value.

#include <exception>
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "platform/tasks/task_runtime.h"

namespace wim_dax::tasks {

// The work's value; on the calling thread when there is no runtime. The error describes a task
// that could not start ("task was cancelled") or threw ("task panicked: …").
template <typename Work>
auto run_blocking(TaskRuntime* runtime, Work work) -> std::expected<decltype(work()), std::string> {
    using Value = decltype(work());
    auto task = std::make_shared<std::packaged_task<Value()>>(std::move(work));
    auto outcome = task->get_future();
    if (runtime == nullptr) {
        (*task)();
    } else if (!runtime->spawn_blocking([task] { (*task)(); })) {
        return std::unexpected(std::string("task was cancelled"));
    }
    try {
        return outcome.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string("task was cancelled"));
    } catch (const std::exception& error) {
        return std::unexpected(std::string("task panicked: ") + error.what());
    } catch (...) {
        return std::unexpected(std::string("task panicked"));
    }
}

}  // namespace wim_dax::tasks
