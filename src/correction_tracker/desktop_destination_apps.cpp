#include "correction_tracker/desktop_destination_apps.h"

namespace wim_dax::correction_tracker {

std::optional<pid_t> DesktopDestinationApps::frontmost_app_pid() {
    const auto front = front_->front_window();
    if (!front || !front->pid || *front->pid <= 0)
        return std::nullopt;
    return front->pid;
}

std::optional<std::string> DesktopDestinationApps::frontmost_app_id() {
    auto front = front_->front_window();
    if (!front)
        return std::nullopt;
    return std::move(front->bundle_id);
}

std::expected<std::optional<pid_t>, std::string> DesktopDestinationApps::running_app_pid(
    const std::string& bundle_id) {
    return front_->pid_of_class(bundle_id);
}

}  // namespace wim_dax::correction_tracker
