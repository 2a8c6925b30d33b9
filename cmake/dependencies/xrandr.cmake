# RandR monitors (which display the pointer is on) and MIT-SHM (fast screen reads).
pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET xrandr)
pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext)
