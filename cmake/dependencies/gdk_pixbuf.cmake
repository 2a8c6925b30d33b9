# Image loading and scaling without GTK (its loaders are thread-safe), for the icons of
# installed applications and files.
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
