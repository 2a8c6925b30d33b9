#pragma once

// Whether this program runs in a Wayland session, where the desktop portal's routes replace
// the X11 ones.

namespace wim_dax::platform::portal {

// WIM_DAX_SESSION_TYPE ("wayland" or "x11") when set, else XDG_SESSION_TYPE when it names one
// of them, else whether WAYLAND_DISPLAY is set.
bool is_wayland_session();

}  // namespace wim_dax::platform::portal
