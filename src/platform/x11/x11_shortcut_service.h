#pragma once

// The desktop's global-shortcut service on X11: each combination is a passive key grab on the
// root window (with the lock-key variants), watched on an X connection and thread of its own.
// Auto-repeat is made detectable, so a held combination gives one press and one release.

#include <memory>

#include "platform/keyboard/global_shortcut_service.h"

namespace wim_dax::platform::x11 {

// The X11 service when this session has an X11 display; otherwise a service that parses but
// refuses every registration, saying that global shortcuts need an X11 desktop.
std::unique_ptr<keyboard::GlobalShortcutService> open_global_shortcut_service();

}  // namespace wim_dax::platform::x11
