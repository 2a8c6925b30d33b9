#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wim_dax::platform {

// Where the native side sends its named events (`settings-changed`, `mic-level`, ...). The
// shell's implementation delivers each event to every window, or to one by its label; tests
// record them. Payload keys reach the page in the order they were built in.
class EventSink {
public:
    virtual ~EventSink() = default;

    // Fails when the event cannot be delivered, for example because the name is refused.
    virtual std::expected<void, std::string> emit(std::string_view event,
                                                  const nlohmann::ordered_json& payload) = 0;

    // To the page of the window labelled `window` only. A sink that cannot tell windows apart
    // fails.
    virtual std::expected<void, std::string> emit_to(std::string_view window,
                                                     std::string_view event,
                                                     const nlohmann::ordered_json& payload) {
        (void)window;
        (void)event;
        (void)payload;
        return std::unexpected(std::string("These events cannot be sent to one window."));
    }
};

}  // namespace wim_dax::platform
