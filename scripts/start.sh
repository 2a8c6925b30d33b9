#!/usr/bin/env bash
# Sets up the machine, builds the optimised application and starts it. Arguments go to wim_dax.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh
cmake --preset app >/dev/null
cmake --build --preset app
exec build/app/wim_dax "$@"
