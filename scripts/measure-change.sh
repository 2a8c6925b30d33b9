#!/usr/bin/env bash
# What a small change costs in a built tree: the build steps a one-line change of a header sets
# off, and how many headers one route's source compiles. Prints a Markdown table.
#
#   scripts/measure-change.sh [BUILD_DIR]
#
# BUILD_DIR (default build/test) must have been built. Nothing is rebuilt: each header's time
# stamp is moved forward, ninja is asked what it would run, and the time stamp is put back.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$repo/build/test}" && pwd)
if [ ! -f "$build/build.ninja" ]; then
    echo "$build holds no configured build (run cmake --preset test and build it first)." >&2
    exit 2
fi
# The tree's manifest without the step that re-checks the globbed folders, which a dry run would
# otherwise take as the whole of its work.
manifest=$build/.measure-change.ninja
trap 'rm -f "$manifest"' EXIT
awk '/^build build\.ninja:/ { skip = 1; next } skip && /^$/ { skip = 0; next } !skip' \
    "$build/build.ninja" >"$manifest"
dry_run() { ninja -C "$build" -f "$manifest" -n 2>/dev/null; }
if dry_run | grep -qE '(Building|Linking) '; then
    echo "$build is not up to date: build it first, so that only the change is counted." >&2
    exit 2
fi

# The compile and link steps that a change of `header` sets off.
steps_after_touching() {
    local header=$repo/$1 saved
    saved=$(mktemp)
    touch -r "$header" "$saved"
    touch "$header"
    local steps
    steps=$(dry_run | grep -cE '(Building|Linking) ' || true)
    touch -r "$saved" "$header"
    rm -f "$saved"
    echo "$steps"
}

# The headers and sources the object of `source` was compiled from, as ninja recorded them.
inputs_of() {
    local object
    object=$(ninja -C "$build" -t targets all | grep -oE "^[^:]*/${1##*/}\.o" | head -n 1)
    ninja -C "$build" -t deps "$object" | grep -c '^    '
}

echo "| change | figure |"
echo "|---|---|"
for header in src/stt/engines/whisper_ggml/full_params.h src/settings/app_settings.h; do
    echo "| one line in \`$header\` | $(steps_after_touching "$header") build steps |"
done
echo "| \`src/http_api/health_route.cpp\` | $(inputs_of src/http_api/health_route.cpp) files compiled |"
