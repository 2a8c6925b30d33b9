#include "platform/accessibility/accessibility_service.h"
#include "platform/accessibility/service_accessibility.h"
#include "platform/front_app/accessibility_front_app.h"
#include "platform/front_app/foreign_toplevel_front_app.h"
#include "platform/front_app/front_app.h"
#include "platform/front_app/x11_front_app.h"
#include "platform/session/routes.h"

namespace wim_dax::platform::front_app {

std::unique_ptr<FrontApp> open_front_app() {
    switch (session::current_routes().front_app) {
        case session::FrontAppRoute::WlrForeignToplevel:
            return std::make_unique<ForeignToplevelFrontApp>();
        case session::FrontAppRoute::AccessibilityFocus:
            return std::make_unique<AccessibilityFrontApp>(
                std::make_shared<accessibility::ServiceAccessibility>(
                    accessibility::default_accessibility_service()));
        case session::FrontAppRoute::X11ActiveWindow:
        case session::FrontAppRoute::None:
            break;
    }
    // Without a session it fails as the X display is missing.
    return std::make_unique<X11FrontApp>();
}

}  // namespace wim_dax::platform::front_app
