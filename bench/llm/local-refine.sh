#!/usr/bin/env bash
# Wim Dax Local as a person meets it, on the optimised program and four cores: a held dictation
# of 44 words (jfk.wav twice) refined by SmolLM2 360M at q8_0 through llama-server as the set-up
# built it. Prints the time from the release of the keys to the refined text in the entry (goal
# 1.0 s), the refinement request and the share of it spent outside llama-server (goal 10 %), and
# when the model was loaded after the start. Not a test and not run by CI; the suite's LocalRefine
# tests check what the figures are of.
# Usage: bench/llm/local-refine.sh [four cores for taskset]   e.g. bench/llm/local-refine.sh 11-14
set -euo pipefail
cores=${1:-11-14}
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null
cmake --preset app >/dev/null && cmake --build --preset app --target wim_dax | tail -1
cmake --preset test >/dev/null && cmake --build --preset test --target test_app_local_refine | tail -1
TIMED_WIM_DAX_BINARY=$root/build/app/wim_dax taskset -c "$cores" \
    build/test/tests/app/test_app_local_refine --gtest_also_run_disabled_tests \
    --gtest_filter='LocalRefine.DISABLED_TimesOfAFortyWordRefinement' 2>&1 |
    grep -E '^(local refine|\[  )'
