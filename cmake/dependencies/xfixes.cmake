# XFixes selection owner notices: the clipboard's change count.
pkg_check_modules(XFIXES REQUIRED IMPORTED_TARGET xfixes)
