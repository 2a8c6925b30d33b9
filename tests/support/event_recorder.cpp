/*
 * Records the events sent through it, in order of arrival, so that a test can look at them or wait
 * for them. Senders append under mutex_ and then signal arrived_, which wakes wait_for in another
 * thread. The readers return copies, so their results stay valid while more events come in.
 */
#include "support/event_recorder.h"

#include <algorithm>

namespace wim_dax::test {

std::expected<void, std::string> EventRecorder::emit(std::string_view event,
                                                     const nlohmann::ordered_json& payload) {
    {
        std::lock_guard lock(mutex_);
        // No window is stored for an event sent without a target, which tells it apart from one
        // sent by emit_to.
        events_.push_back({std::string(event), payload, std::nullopt});
    }
    // The lock is released first, so that a woken waiter does not run straight into a held mutex.
    arrived_.notify_all();
    return {};
}

std::expected<void, std::string> EventRecorder::emit_to(std::string_view window,
                                                        std::string_view event,
                                                        const nlohmann::ordered_json& payload) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(event), payload, std::string(window)});
    }
    arrived_.notify_all();
    return {};
}

std::vector<RecordedEvent> EventRecorder::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::optional<std::string>> EventRecorder::windows(std::string_view name) const {
    std::vector<std::optional<std::string>> windows;
    // events() takes the lock and hands over a copy, so this loop runs unlocked and may move out
    // of the elements without harming the record. For the same reason it must not run with mutex_
    // held, as the mutex would be locked twice.
    for (auto& event : events()) {
        if (event.name == name) {
            windows.push_back(std::move(event.window));
        }
    }
    return windows;
}

std::vector<std::string> EventRecorder::names() const {
    std::vector<std::string> names;
    for (auto& event : events()) {
        names.push_back(std::move(event.name));
    }
    return names;
}

std::vector<nlohmann::json> EventRecorder::payloads(std::string_view name) const {
    std::vector<nlohmann::json> payloads;
    for (auto& event : events()) {
        if (event.name == name) {
            payloads.push_back(std::move(event.payload));
        }
    }
    return payloads;
}

std::size_t EventRecorder::count(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return count_locked(name);
}

bool EventRecorder::wait_for(std::string_view name, std::size_t times,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Counts everything since the last clear(), including events that came before this call; the
    // lock is held whenever the condition runs, as count_locked requires.
    return arrived_.wait_for(lock, timeout, [&] { return count_locked(name) >= times; });
}

void EventRecorder::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

// The caller must hold mutex_. It is kept apart from count() so that wait_for can use it while
// already holding the lock.
std::size_t EventRecorder::count_locked(std::string_view name) const {
    return static_cast<std::size_t>(std::ranges::count_if(
        events_, [&](const RecordedEvent& event) { return event.name == name; }));
}

}  // namespace wim_dax::test
