#pragma once

// A message of the desktop's notification service (org.freedesktop.Notifications on the
// session bus), for what the user must learn while no window of ours is shown.

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace wim_dax::gtk {

// Main thread, whose loop hears the answer (checked builds stop at a call from another);
// returns at once. `on_failure` gets the reason when no notification could be shown (no
// session bus, no notification service).
void send_desktop_notification(const std::string& summary, const std::string& body,
                               std::function<void(const std::string&)> on_failure);

// Any thread: for a program about to end, whose loop would never hear the answer. Blocks until
// the service took the notification, at most `wait`; fails with the reason when it did not.
std::expected<void, std::string> show_desktop_notification_now(const std::string& summary,
                                                               const std::string& body,
                                                               std::chrono::milliseconds wait);

}  // namespace wim_dax::gtk
