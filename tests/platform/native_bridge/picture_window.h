#pragma once

// Undecorated windows that show a colour or a picture on a test's X server.

#include <X11/Xlib.h>

#include "platform/screen_capture/screen_capture_bridge.h"

namespace wim_dax::platform::native_bridge::test {

// Mapped and exposed when this returns.
::Window open_window(::Display* display, int x, int y, unsigned width, unsigned height,
                     unsigned long background);

// A window at the top left as large as the BGRA picture, showing it.
void show_picture(::Display* display, const screen_capture::ScreenBitmap& picture);

}  // namespace wim_dax::platform::native_bridge::test
