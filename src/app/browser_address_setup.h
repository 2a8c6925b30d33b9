#pragma once

// Browsers show their pages to other programs only when the session's accessibility switch
// was on when they started. While write rules match web addresses, the switch is turned on, at
// start-up and after each change of the settings, so that browsers started from then on tell
// their address, and the accessibility service that reads it is started.

#include "platform/shell/app.h"

namespace wim_dax::app {

void support_browser_addresses(const shell::AppHandle& app);

}  // namespace wim_dax::app
