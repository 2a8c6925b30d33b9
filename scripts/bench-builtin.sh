#!/usr/bin/env bash
# The built-in recogniser as a user meets it, on the optimised build: held dictations of real
# recordings through Whisper Base and, with its model hidden, through pocketsphinx, each with its
# word error rates, release-to-text times and the program's peak memory, the first Whisper
# dictation after a start against the next ones, and jfk.wav through a downloaded Whisper row and
# the Parakeet V3 row, heard in the pauses as the built-in is, with what the row's 8-bit file adds
# to the program's peak memory through jfk.wav and ten minutes of readings. The goals of these
# times and of that memory are checked here only; the suite checks the words. Not run by CI; it
# needs the test build's timing test and the set-up's Whisper model.
# Usage: scripts/bench-builtin.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null
cmake --preset app >/dev/null && cmake --build --preset app --target wim_dax | tail -1
cmake --preset test >/dev/null && cmake --build --preset test --target test_app | tail -1
build/test/wim_dax speech-asset >/dev/null
TIMED_WIM_DAX_BINARY=$root/build/app/wim_dax build/test/tests/app/test_app \
    --gtest_filter='BuiltinWhisperDictation.*:WhisperFirstDictation.*:HeardInThePause.*' 2>&1 |
    grep -E '^(recording|jfk|austen|minute|release to text|[0-9]+ of [0-9]+ dictations|heard by pocketsphinx|Whisper .* row|\[  )'
TIMED_WIM_DAX_BINARY=$root/build/app/wim_dax build/test/tests/app/test_app \
    --gtest_filter='ParakeetDictation.*' 2>&1 | grep -E '^(Parakeet V3 held|\[  )'
TIMED_WIM_DAX_BINARY=$root/build/app/wim_dax build/test/tests/app/test_app \
    --gtest_filter='ParakeetHubBinary.V3*' 2>&1 | grep -E '^(Parakeet V3 8-bit in the program|\[  )'
