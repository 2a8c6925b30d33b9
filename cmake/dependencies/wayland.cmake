# Wayland: the client library for the compositor's protocols, libxkbcommon for the keymaps of
# the virtual keyboard.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
