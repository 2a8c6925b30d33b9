#!/usr/bin/env bash
# Sets up the machine, builds the test configuration (with sanitizers) and runs every test.
# Arguments are passed to ctest (for example -R Settings or -L display).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh
cmake --preset test >/dev/null
cmake --build --preset test

log=build/test/ctest.log
set +e
ctest --preset test -j "$(nproc)" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
# ctest lists failures after its summary; the summary is what a reader looks for last.
grep -E '^[0-9]+% tests passed' "$log" | tail -n 1
exit "$status"
