#!/usr/bin/env bash
# Formats every C++ file of the project (the .def tables among them) with .clang-format and the
# pages with Prettier.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
git ls-files -co --exclude-standard -- 'src/*.h' 'src/*.cpp' 'src/*.def' 'tests/*.h' 'tests/*.cpp' \
    'bench/*.h' 'bench/*.cpp' | xargs -r clang-format -i
npm --prefix ui run --silent format >/dev/null
