#!/usr/bin/env bash
# The optimised program's memory with a downloaded Whisper row beside the engine's own benchmark
# binary on the same file: the program with the row chosen and warmed up for dictation, then
# jfk.wav sent twice to its local API (its file transcription), against one transcription by
# bench_whisper_ggml_real. The goal is the program within 200 MiB of its engine. Not run by CI.
# Usage: scripts/bench-memory.sh ROW=MODEL_FILE [ROW=MODEL_FILE ...]
#   for example scripts/bench-memory.sh small=ggml-small.bin base=ggml-base.bin
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jfk=$root/tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav
cmake --preset app >/dev/null && cmake --build --preset app --target wim_dax | tail -1
cmake --preset bench >/dev/null && cmake --build --preset bench --target bench_whisper_ggml_real | tail -1
engine=build/bench/bench/stt/engines/whisper_ggml/bench_whisper_ggml_real

wait_for() {  # a line in a log, for at most two minutes
    for _ in $(seq 1 240); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.5; done
    echo "The program did not log '$2' within two minutes; its log ends:" >&2
    tail -n 5 "$1" >&2
    return 1
}

program_peak_mib() {  # ROW FILE: the program's peak resident memory in MiB
    local row=$1 model=$2 home pid port token
    home=$(mktemp -d)
    trap 'rm -rf "$home"' RETURN
    export HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
    export XDG_CACHE_HOME=$home/cache XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/run
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
    mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
    # A first start writes the settings store, which the row and the local API then go into.
    build/app/wim_dax --headless >"$home/first.log" 2>&1 & pid=$!
    wait_for "$home/first.log" 'Startup main window decision'
    kill -TERM $pid
    wait $pid || true
    local store
    store=$(find "$home" -name settings_store.json | head -n 1)
    [[ -n $store ]] || { echo "The first start wrote no settings store." >&2; return 1; }
    mkdir -p "$(dirname "$store")/models/stt"
    cp "$model" "$(dirname "$store")/models/stt/ggml-$row.bin"
    port=$((20000 + RANDOM % 20000))
    token=$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')
    python3 - "$store" "$row" "$port" "$token" <<'PY'
import json, sys
path, row, port, token = sys.argv[1:]
stored = json.load(open(path))
stored["settings"].update(selected_model=row, http_api_enabled=True, http_api_port=int(port),
                          http_api_token=token)
json.dump(stored, open(path, "w"))
PY
    build/app/wim_dax --headless >"$home/app.log" 2>&1 & pid=$!
    wait_for "$home/app.log" 'listening on'
    for _ in 1 2; do
        curl -sf -H "x-wim-dax-api-token: $token" -F "file=@$jfk" \
            "http://127.0.0.1:$port/v1/transcribe" >/dev/null
    done
    awk '/VmHWM/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status"
    kill -TERM $pid
    wait $pid || true
}

for pair in "$@"; do
    row=${pair%%=*}
    model=${pair#*=}
    program=$(program_peak_mib "$row" "$model")
    own=$("$engine" "$model" "$jfk" | python3 -c 'import json,sys; print(round(json.load(sys.stdin)["max_rss_mib"]))')
    echo "Whisper $row: the program peaks at $program MiB, its engine at $own MiB:" \
        "$((program - own)) MiB more (goal at most 200)"
done
