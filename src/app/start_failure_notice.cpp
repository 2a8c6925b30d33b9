#include "app/start_failure_notice.h"

#include <chrono>

#include "app/log_targets.h"
#include "platform/gtk/desktop_notification.h"
#include "platform/log/log.h"

namespace wim_dax::app {
namespace {

// The process ends right after: the notification must have reached the service by then.
constexpr auto kServiceWait = std::chrono::seconds(5);

}  // namespace

void tell_why_start_stopped(const std::string& reason) {
    if (auto shown = gtk::show_desktop_notification_now(std::string(kCouldNotStartSummary), reason,
                                                        kServiceWait);
        !shown) {
        log::warn(kRootLogTarget, "The desktop did not show why Wim Dax stopped: {}",
                  shown.error());
    }
}

}  // namespace wim_dax::app
