#include "platform/native_bridge/browser_page_address.h"

#include "platform/accessibility/accessibility_service.h"
#include "platform/accessibility/service_accessibility.h"
#include "platform/front_app/x11_front_app.h"

namespace wim_dax::platform::native_bridge {
namespace {

accessibility::ServiceAccessibility& service() {
    static accessibility::ServiceAccessibility service(
        accessibility::default_accessibility_service());
    return service;
}

}  // namespace

void prepare_browser_page_address() {
    (void)service().is_trusted();
}

std::string read_browser_page_address(std::string_view bundle_id, std::chrono::milliseconds limit) {
    static front_app::X11FrontApp windows;
    std::optional<pid_t> pid;
    if (const auto owner = windows.pid_of_class(bundle_id); owner && *owner && **owner > 0) {
        pid = **owner;
    }
    const auto address = service().read_page_address(pid, limit);
    return address && *address ? **address : std::string();
}

}  // namespace wim_dax::platform::native_bridge
