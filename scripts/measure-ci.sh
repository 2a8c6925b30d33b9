#!/usr/bin/env bash
# Times what CI does on a fresh clone: set-up, configure, build, tests and the rebuild of an
# unchanged tree, with an empty compiler cache (cold) and with a cache that a build of the same
# commit in another folder filled (warm). Prints a Markdown table.
#
#   scripts/measure-ci.sh CORES [REVISION]
#
# CORES pins every step to that many cores (taskset -c 0..CORES-1) and runs that many jobs.
# REVISION (default HEAD) is measured from a clone of this repository, so uncommitted changes do
# not count. The clones and their caches live in WIM_DAX_MEASURE_DIR (default a new folder
# under /tmp) and are removed at the end unless WIM_DAX_MEASURE_KEEP=1.
set -euo pipefail

cores=${1:?usage: scripts/measure-ci.sh CORES [REVISION]}
revision=${2:-HEAD}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${WIM_DAX_MEASURE_DIR:-$(mktemp -d /tmp/wim-dax-measure.XXXXXX)}
available=$(nproc --all)
if [ "$cores" -lt 1 ] || [ "$cores" -gt "$available" ]; then
    echo "CORES must be between 1 and $available." >&2
    exit 2
fi
commit=$(git -C "$repo" rev-parse --verify "$revision^{commit}")
cpus=0-$((cores - 1))
mkdir -p "$work"
# mktemp makes the folder private; the tests run the app as another user, which must reach the
# clone's libraries, as it can in a clone made anywhere else.
chmod 755 "$work"
trap '[ "${WIM_DAX_MEASURE_KEEP:-0}" = 1 ] || rm -rf "$work"' EXIT

pinned() { taskset -c "$cpus" "$@"; }

# Seconds (one decimal) that a command took; its output goes to the log. A failing step stops
# the measurement, except the tests, whose result stands in the table.
timed() {
    local log=$1
    shift
    local start end
    start=$(date +%s.%N)
    if ! "$@" >>"$log" 2>&1 && [ "$2" != ctest ]; then
        echo "A step failed: $* (see $log)." >&2
        exit 1
    fi
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }'
}

# One fresh clone measured against the cache folder $2; prints a table row.
measure() {
    local state=$1 cache=$2 clone=$work/clone-$1
    local log=$work/$1.log
    rm -rf "$clone"
    git clone --quiet --no-local "$repo" "$clone"
    git -C "$clone" checkout --quiet "$commit"
    export CCACHE_DIR=$cache
    # A set-up folder of the clone's own, as a fresh clone has.
    export WIM_DAX_DEPS_DIR=$clone/.deps
    cd "$clone"
    local setup configure build tests rebuild total
    setup=$(timed "$log" pinned bash scripts/setup.sh)
    configure=$(timed "$log" pinned cmake --preset test)
    build=$(timed "$log" pinned cmake --build --preset test -j "$cores")
    tests=$(timed "$log" pinned ctest --preset test -j "$cores")
    rebuild=$(timed "$log" pinned cmake --build --preset test -j "$cores")
    total=$(awk -v a="$setup" -v b="$configure" -v c="$build" -v d="$tests" \
        'BEGIN { printf "%.1f", a + b + c + d }')
    local passed
    passed=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)
    cd "$repo"
    printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$cores" "$state" "$setup" \
        "$configure" "$build" "$tests" "$total" "$rebuild" "$passed"
}

echo "Commit $commit on $cores of $available cores ($(date -u +%FT%TZ)); times in seconds."
echo
echo "| cores | cache | set-up | configure | build | tests | total | unchanged rebuild | result |"
echo "|---|---|---|---|---|---|---|---|---|"
mkdir -p "$work/cache"
measure cold "$work/cache"
measure warm "$work/cache"
