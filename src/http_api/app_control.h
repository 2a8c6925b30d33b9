#pragma once

// What the routes ask of the application itself: cancelling the current operation, its
// windows, its tray icon and the events its pages receive. The application implements it over its
// shell.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::http_api {

// One web view window; a state the shell cannot report is none.
struct AppWindowInfo {
    std::string label;
    std::optional<std::string> title;
    std::optional<bool> visible;
    std::optional<bool> focused;
    std::optional<bool> minimized;
};

class AppControl {
public:
    virtual ~AppControl() = default;

    // Returns once the recording and transcription are stopped and the coordinator is idle.
    virtual void cancel_current_operation() = 0;
    // Both return at once; failures are logged, not returned.
    virtual void show_main_window() = 0;
    virtual void show_detail_window(std::string_view section) = 0;
    virtual void set_tray_visibility(bool visible) = 0;
    // Every web view window, in no particular order.
    virtual std::vector<AppWindowInfo> list_windows() = 0;
    // To every window and listener.
    virtual std::expected<void, std::string> broadcast(std::string_view event,
                                                       const nlohmann::ordered_json& payload) = 0;
};

}  // namespace wim_dax::http_api
