/*
 * Tells the user, by log line and desktop notification, that the app goes on without a window. The
 * marker type is registered as application state, and a second registration is turned down, so
 * later calls return before logging.
 */
#include "app/still_running_notice.h"

#include "app/log_targets.h"
#include "platform/gtk/desktop_notification.h"
#include "platform/gtk/gtk_window_host.h"
#include "platform/log/log.h"

namespace wim_dax::app {
namespace {

// Present once the notice was given.
struct StillRunningNotice {};

}  // namespace

void tell_still_running_once(const shell::AppHandle& app) {
    if (!app->manage(std::make_shared<StillRunningNotice>())) {
        return;
    }
    log::info(kRootLogTarget, "{}: {}", kStillRunningSummary, kStillRunningBody);
    // Without a GTK window host only the log line is left.
    if (!app->try_state<gtk::GtkWindowHost>()) {
        return;
    }
    gtk::send_desktop_notification(std::string(kStillRunningSummary),
                                   std::string(kStillRunningBody), [](const std::string& reason) {
                                       log::warn(kRootLogTarget,
                                                 "The desktop did not show the notice: {}", reason);
                                   });
}

}  // namespace wim_dax::app
