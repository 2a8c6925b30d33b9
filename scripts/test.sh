#!/usr/bin/env bash
# Sets up the machine, builds the test configuration (with sanitizers) and runs every test.
# With an area first (a top folder of tests/, such as http_api), it builds only that area's
# programs and what they need, and runs only its tests. The other arguments are passed to ctest
# (for example -R Settings or -L display).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

targets=()
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then
  area=$1
  shift
  if [[ ! "$area" =~ ^[a-z0-9_]+$ ]] || [ -z "$(find "tests/$area" -name CMakeLists.txt 2>/dev/null)" ]; then
    echo "There is no test area named '$area'; the areas are the folders of tests/:" >&2
    find tests -mindepth 2 -name CMakeLists.txt | cut -d/ -f2 | sort -u | sed 's/^/  /' >&2
    exit 2
  fi
  targets=(--target "tests_$area")
  set -- -L "^$area\$" "$@"
fi

bash scripts/setup.sh
cmake --preset test >/dev/null
cmake --build --preset test "${targets[@]}"
# The program makes the built-in recogniser's Whisper model itself, once; offline it says that it
# fetches the model at its first start, and the set-up goes on. An area whose tests do not start
# the program does not build it.
if [ -x build/test/wim_dax ]; then
  build/test/wim_dax speech-asset || true
fi

# A fresh tree has no record of how long each test takes, and ctest then starts them in the order
# they were declared, so the long desktop tests end the run one after another. The committed
# record lets it start the longest first.
costs=build/test/Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ] && [ -f tests/ctest-costs.txt ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/ctest-costs.txt "$costs"
fi

# A desktop or browser test counts as two processors, so on two cores each ran alone: for much of
# its time it waits on windows and on recordings played in real time. A machine with fewer than
# four cores still runs four slots' worth of tests.
jobs=$(nproc)
(( jobs >= 4 )) || jobs=4
log=build/test/ctest.log
# The least disk space and memory left while the tests run, printed after them: a run whose
# tests failed on a full disk or a full memory says so.
least=build/test/least-room.txt
rm -f "$least"
(
  disk=; memory=
  while true; do
    d=$(df -Pk . | awk 'NR == 2 { print $4 }')
    m=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
    { [ -z "$disk" ] || (( d < disk )); } && disk=$d
    { [ -z "$memory" ] || (( m < memory )); } && memory=$m
    echo "$disk $memory" >"$least"
    sleep 5
  done
) &
watcher=$!
trap 'kill "$watcher" 2>/dev/null || true' EXIT
set +e
# A test that fails is run once more before the run counts it failed: a few of the desktop and
# recording tests still hear a recording played in real time differently now and then. The tests
# that needed the second try are named below, from ctest's record of every try.
ctest --preset test -j "$jobs" --repeat until-pass:2 "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
tries=build/test/Testing/Temporary/LastTest.log
if [ -f "$tries" ]; then
  retried=$(awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 } /^Test Failed\./ { print name }' "$tries" |
    sort -u)
  [ -z "$retried" ] || echo "Failed a first try (run once more): $(echo $retried)" | tee -a "$log"
fi
if [ -f "$least" ]; then
  read -r disk memory <"$least"
  awk -v d="$disk" -v m="$memory" 'BEGIN {
    printf "Least room while the tests ran: %.1f GB of disk, %.1f GB of memory.\n", d / 1048576, m / 1048576 }' |
    tee -a "$log"
fi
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
