pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
