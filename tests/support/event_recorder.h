#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bridge/event_sink.h"

namespace wim_dax::test {

struct RecordedEvent {
    std::string name;
    nlohmann::json payload;
    std::optional<std::string> window;  // none: every window
};

// An event sink that keeps every event in arrival order, from any thread; an event for one
// window is kept with its label.
class EventRecorder : public platform::EventSink {
public:
    std::expected<void, std::string> emit(std::string_view event,
                                          const nlohmann::ordered_json& payload) override;
    std::expected<void, std::string> emit_to(std::string_view window, std::string_view event,
                                             const nlohmann::ordered_json& payload) override;

    std::vector<RecordedEvent> events() const;
    // Where each `name` event went, in order: a window label, or none for every window.
    std::vector<std::optional<std::string>> windows(std::string_view name) const;
    std::vector<std::string> names() const;
    std::vector<nlohmann::json> payloads(std::string_view name) const;
    std::size_t count(std::string_view name) const;

    // Waits until `name` has been emitted at least `times` times in all.
    bool wait_for(std::string_view name, std::size_t times,
                  std::chrono::milliseconds timeout) const;

    void clear();

private:
    std::size_t count_locked(std::string_view name) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<RecordedEvent> events_;
};

}  // namespace wim_dax::test
