/*
 * Opens windows that no window manager touches and waits until each is exposed before drawing, as
 * show_picture does with a bitmap's pixels. No window is destroyed here; each stays until its
 * display connection closes.
 */
#include "picture_window.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace wim_dax::platform::native_bridge::test {

::Window open_window(::Display* display, int x, int y, unsigned width, unsigned height,
                     unsigned long background) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = background;
    const ::Window window =
        XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    // Has to precede the mapping: an Expose event sent before it is selected is lost, and
    // XWindowEvent would then block for good.
    XSelectInput(display, window, ExposureMask);
    XMapRaised(display, window);
    XEvent event;
    XWindowEvent(display, window, ExposureMask, &event);
    XSync(display, False);
    return window;
}

void show_picture(::Display* display, const screen_capture::ScreenBitmap& picture) {
    const ::Window window = open_window(display, 0, 0, picture.width, picture.height, 0xffffff);
    // XDestroyImage frees the data it was given.
    auto* data = static_cast<char*>(std::malloc(picture.pixels.size()));
    std::memcpy(data, picture.pixels.data(), picture.pixels.size());
    // The last 0 lets Xlib derive the row length from the width, so the picture's rows must be
    // packed without padding.
    XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24,
                                 ZPixmap, 0, data, picture.width, picture.height, 32, 0);
    XPutImage(display, window, DefaultGC(display, DefaultScreen(display)), image, 0, 0, 0, 0,
              picture.width, picture.height);
    XDestroyImage(image);
    XSync(display, False);
}

}  // namespace wim_dax::platform::native_bridge::test
