#!/usr/bin/env bash
# The command-line client of the optimised build against its running program: the median start
# of `wim_dax health` (goal under 50 ms), its peak memory, and what `wim_dax transcribe jfk.wav`
# adds to the same request sent straight to the local API (goal at most 0.05 s). Not run by CI.
# Usage: scripts/bench-client.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null
cmake --preset app >/dev/null && cmake --build --preset app --target wim_dax | tail -1
cmake --preset test >/dev/null && cmake --build --preset test --target test_app | tail -1
TIMED_WIM_DAX_BINARY=$root/build/app/wim_dax build/test/tests/app/test_app \
    --gtest_filter='CliClientBinary.*' 2>&1 | grep -E '^(client:|\[  )'
