#pragma once

// The front application and the windows of running ones as the X server knows them: an
// application is known by the WM_CLASS class of its windows.

#include "correction_tracker/focused_field_reader.h"
#include "platform/front_app/x11_front_app.h"

namespace wim_dax::correction_tracker {

class X11DestinationApps final : public DestinationApps {
public:
    std::optional<pid_t> frontmost_app_pid() override;
    std::expected<std::optional<pid_t>, std::string> running_app_pid(
        const std::string& bundle_id) override;

private:
    platform::front_app::X11FrontApp front_;
};

}  // namespace wim_dax::correction_tracker
