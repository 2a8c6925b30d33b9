#!/usr/bin/env bash
# Sets up the machine, builds the optimised application and starts it. Arguments go to wim_dax.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh
cmake --preset app >/dev/null
cmake --build --preset app
# The program makes the built-in recogniser's Whisper model itself, once; offline it says that it
# fetches the model at its first start, and the set-up goes on.
build/app/wim_dax speech-asset || true
exec build/app/wim_dax "$@"
