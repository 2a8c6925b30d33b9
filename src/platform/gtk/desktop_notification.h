#pragma once

// A message of the desktop's notification service (org.freedesktop.Notifications on the
// session bus), for what the user must learn while no window of ours is shown.

#include <functional>
#include <string>

namespace wim_dax::gtk {

// Main thread, whose loop hears the answer (checked builds stop at a call from another);
// returns at once. `on_failure` gets the reason when no notification could be shown (no
// session bus, no notification service).
void send_desktop_notification(const std::string& summary, const std::string& body,
                               std::function<void(const std::string&)> on_failure);

}  // namespace wim_dax::gtk
