# GIO's D-Bus client, for asking the desktop's file manager to show a file.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
