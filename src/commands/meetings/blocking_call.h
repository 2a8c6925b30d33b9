#pragma once

// Runs file work and native queries on the runtime's blocking pool and waits for the answer, so
// that no runtime worker blocks on them.

#include <exception>
#include <expected>
#include <future>
#include <memory>
#include <string>

#include "platform/tasks/task_runtime.h"

namespace wim_dax::commands::meetings {

// An exception leaving `work` becomes its text.
template <typename T, typename Work>
std::expected<T, std::string> on_blocking_pool(const std::weak_ptr<tasks::TaskRuntime>& runtime,
                                               Work work) {
    auto promise = std::make_shared<std::promise<std::expected<T, std::string>>>();
    auto answer = promise->get_future();
    const auto live = runtime.lock();
    const bool spawned = live && live->spawn_blocking([promise, work = std::move(work)]() mutable {
        try {
            promise->set_value(work());
        } catch (const std::exception& error) {
            promise->set_value(std::unexpected(std::string(error.what())));
        } catch (...) {
            promise->set_value(std::unexpected(std::string("The meeting task failed.")));
        }
    });
    if (!spawned) {
        return std::unexpected(std::string("The task runtime has stopped."));
    }
    return answer.get();
}

}  // namespace wim_dax::commands::meetings
