# DOCX and EPUB packages are read entry by entry under the Reader's own byte caps.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
