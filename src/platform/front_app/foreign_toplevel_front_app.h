#pragma once

// The front application as a wlroots compositor lists it (foreign-toplevel protocol): the app
// id of the activated window, read on a connection of its own. The protocol names no process.

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/front_app/front_app.h"

namespace wim_dax::platform::front_app {

class ForeignToplevelFrontApp final : public FrontApp {
public:
    ForeignToplevelFrontApp();
    ~ForeignToplevelFrontApp() override;
    ForeignToplevelFrontApp(const ForeignToplevelFrontApp&) = delete;
    ForeignToplevelFrontApp& operator=(const ForeignToplevelFrontApp&) = delete;

    // Connects on first use and again after a lost connection.
    std::expected<FrontWindow, std::string> front_window() override;
    // 0 when a window has that app id, since no window names its process here.
    std::expected<std::optional<pid_t>, std::string> pid_of_class(std::string_view app_id) override;

private:
    struct Listing;
    std::expected<Listing*, std::string> current_listing();

    std::mutex mutex_;
    std::unique_ptr<Listing> listing_;
};

}  // namespace wim_dax::platform::front_app
