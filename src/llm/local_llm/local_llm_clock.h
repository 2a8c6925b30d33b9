#pragma once

// The time the local model server runs on: the start-up wait's clock and sleep, and the delayed
// idle-stop tasks. Tests replace it to move time by hand.

#include <chrono>
#include <functional>
#include <memory>

namespace wim_dax::llm::local_llm {

class LocalLlmClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~LocalLlmClock() = default;
    virtual TimePoint now() const = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    // Runs the task on a background thread once `delay` has passed; tasks still waiting when the
    // clock goes are dropped.
    virtual void run_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// The monotonic system clock, with one timer thread started on the first delayed task.
std::shared_ptr<LocalLlmClock> steady_local_llm_clock();

}  // namespace wim_dax::llm::local_llm
