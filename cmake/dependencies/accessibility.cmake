# Reading other applications' selections: AT-SPI 2 over D-Bus and the X-Resource extension
# for the pid behind a window (XFixes comes from xfixes.cmake).
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0 gio-2.0)
pkg_check_modules(XRES REQUIRED IMPORTED_TARGET xres)
