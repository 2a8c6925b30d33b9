#include "platform/logging/log.h"
#include "shortcut/app_services.h"
#include "shortcut/handler.h"

namespace wim_dax::shortcut {

// The App part names the program, which is all a log line needs to tell whose shortcut fired.
void TestAction::start(AppHandle&, const std::string& binding_id, const std::string& shortcut) {
    log::info(kLogTarget, "Shortcut ID '{}': Started - {} (App: Wim Dax)", binding_id, shortcut);
}

void TestAction::stop(AppHandle&, const std::string& binding_id, const std::string& shortcut) {
    log::info(kLogTarget, "Shortcut ID '{}': Stopped - {} (App: Wim Dax)", binding_id, shortcut);
}

}  // namespace wim_dax::shortcut
