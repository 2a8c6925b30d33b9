#!/usr/bin/env bash
# Long recordings of read prose through File Transcription of the running optimised program,
# with the built-in recogniser (Whisper Base) and with Parakeet V3 made from NVIDIA's checkpoint:
# the prose the LongFileEveryWord test hears, spoken by a Piper voice with pauses and 5-20 s
# silences, sent to the local API's file route, once for each length given. Prints per engine
# and length the word error rate of each ten-minute stretch (goal: each within 0.01 of the
# first's), the longest run of words missing (goal: 0), the time per minute of audio and the
# program's peak memory. The program runs on the cores given (default four). Not a test and not
# run by CI; the first run downloads the 2.5 GB checkpoint into the fixture cache and speaks
# each length once.
# Usage: scripts/bench-long-file.sh [cores for taskset] [minutes...]   e.g. 11-14 30 60
set -euo pipefail
cores=${1:-11-14}
shift $(($# > 0 ? 1 : 0))
lengths=("${@:-30 60}")
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null
cmake --preset app >/dev/null && cmake --build --preset app -j4 --target wim_dax | tail -1
cmake --preset test >/dev/null && cmake --build --preset test -j4 --target test_app | tail -1
build/test/wim_dax speech-asset >/dev/null

# Whisper Base through its blocks test made to hear the prose, Parakeet V3 through its own.
tests='LongFileEveryWord.TheBuiltInWhisperBaseHearsElevenMinutesOfBlocks:LongFileEveryWord.ParakeetV3HearsTenMinutesOfReadProse'
report=$(mktemp -d)
trap 'rm -rf "$report"' EXIT
for minutes in ${lengths[*]}; do
    echo "load before: $(uptime)"
    TIMED_WIM_DAX_BINARY=$root/build/app/wim_dax LONG_FILE_SECONDS=$((minutes * 60)) \
        LONG_FILE_RECORDING=prose LONG_FILE_REPORT=$report taskset -c "$cores" \
        build/test/tests/app/test_app --gtest_filter="$tests" 2>&1 |
        grep -E '^(Built-in|Parakeet|\[  )' || true
    echo "load after: $(uptime)"
    /usr/bin/python3 bench/stt/python/long_file_report.py "$report"/*.json
    rm -f "$report"/*.json
done
