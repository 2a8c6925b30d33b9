# sd-bus, for logind's sleep notice on the system bus.
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
