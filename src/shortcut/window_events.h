#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wim_dax::shortcut {

// Events for one window, named by its label (the bridge knows which window called a command).
// Payload members keep their order.
class WindowEventSink {
public:
    virtual ~WindowEventSink() = default;

    virtual std::expected<void, std::string> emit_to(std::string_view window_label,
                                                     std::string_view event,
                                                     const nlohmann::ordered_json& payload) = 0;
};

}  // namespace wim_dax::shortcut
