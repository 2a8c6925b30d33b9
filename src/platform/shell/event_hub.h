#pragma once

// Application events: each goes to the listeners inside the program that subscribed to its
// name, on the emitting thread, and then to every window. An event for one window reaches only
// that window.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bridge/event_sink.h"

namespace wim_dax::shell {

using EventListener = std::function<void(const nlohmann::json& payload)>;

class EventHub final : public platform::EventSink {
public:
    explicit EventHub(std::shared_ptr<platform::EventSink> windows)
        : windows_(std::move(windows)) {}

    // Listeners live as long as the application.
    void listen(std::string event, EventListener listener);

    std::expected<void, std::string> emit(std::string_view event,
                                          const nlohmann::ordered_json& payload) override;
    std::expected<void, std::string> emit_to(std::string_view window, std::string_view event,
                                             const nlohmann::ordered_json& payload) override;

private:
    std::shared_ptr<platform::EventSink> windows_;
    std::mutex mutex_;
    std::map<std::string, std::vector<std::shared_ptr<EventListener>>, std::less<>> listeners_;
};

}  // namespace wim_dax::shell
