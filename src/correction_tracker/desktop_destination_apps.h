#pragma once

// The front application and the windows of running ones as the session's front-app layer knows
// them: an application is known by its window class (X11) or app id (Wayland).

#include <memory>

#include "correction_tracker/focused_field_reader.h"
#include "platform/front_app/front_app.h"

namespace wim_dax::correction_tracker {

class DesktopDestinationApps final : public DestinationApps {
public:
    std::optional<pid_t> frontmost_app_pid() override;
    std::optional<std::string> frontmost_app_id() override;
    std::expected<std::optional<pid_t>, std::string> running_app_pid(
        const std::string& bundle_id) override;

private:
    std::unique_ptr<platform::front_app::FrontApp> front_ = platform::front_app::open_front_app();
};

}  // namespace wim_dax::correction_tracker
