#!/usr/bin/env bash
# Sets up the machine, builds the test configuration (with sanitizers) and runs every test.
# Arguments are passed to ctest (for example -R Settings or -L display).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh
cmake --preset test >/dev/null
cmake --build --preset test
# The program makes the built-in recogniser's Whisper model itself, once; offline it says that it
# fetches the model at its first start, and the set-up goes on.
build/test/wim_dax speech-asset || true

# A fresh tree has no record of how long each test takes, and ctest then starts them in the order
# they were declared, so the long desktop tests end the run one after another. The committed
# record lets it start the longest first.
costs=build/test/Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ] && [ -f tests/ctest-costs.txt ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/ctest-costs.txt "$costs"
fi

log=build/test/ctest.log
set +e
ctest --preset test -j "$(nproc)" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
# ctest lists failures after its summary; the summary is what a reader looks for last.
if ! grep -E '^[0-9]+% tests passed' "$log" | tail -n 1; then
  # ctest itself ended early: name the tests that were still running.
  echo "ctest ended with status $status before its summary; tests still running then:"
  awk '/^ +Start +[0-9]+:/ { running[$2] = $3 }
       / Test +#[0-9]+:/ { n = $0; sub(/.* Test +#/, "", n); sub(/:.*/, "", n); delete running[n ":"] }
       END { for (t in running) print "  " t, running[t] }' "$log"
  df -h . | awk 'NR == 2 { print "Disk space left here: " $4 " of " $2 "." }'
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
