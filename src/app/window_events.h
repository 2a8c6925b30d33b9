#pragma once

// The application-wide handler of window events: closing the main window hides it to the
// tray or ends the application, closing an auxiliary window hides it; a theme change is
// logged; a page whose process ended is reloaded; the model hub hides when it loses the focus.

#include "platform/shell/app.h"

namespace wim_dax::app {

void on_window_event(const shell::AppHandle& app, shell::WindowEvent& event);

}  // namespace wim_dax::app
