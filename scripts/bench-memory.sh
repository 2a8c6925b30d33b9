#!/usr/bin/env bash
# The optimised program's memory with a downloaded model row beside the engine's own benchmark
# binary on the same file: the program with the row chosen and warmed up for dictation (its log
# says so before anything is sent), then jfk.wav sent twice to its local API (its file
# transcription), against one transcription by the engine's binary (bench_whisper_ggml_real or
# bench_parakeet_tdt_real). Each row prints the program's peak, what it still holds after the
# second request, the engine's peak, and the peaks' difference against the goal: the program
# within 200 MiB of its engine. Not run by CI.
# Usage: scripts/bench-memory.sh ROW=MODEL_FILE [ROW=MODEL_FILE ...]
#   a Whisper row takes its ggml file, Parakeet V3 the engine's file made from NVIDIA's
#   checkpoint (parakeet-tdt.bin), for example
#   scripts/bench-memory.sh small=ggml-small.bin base=ggml-base.bin \
#       parakeet-tdt-0.6b-v3=build/test/test-fixtures/parakeet-bench/parakeet-tdt-q8_0.bin
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jfk=$root/tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav
goal=200
cmake --preset app >/dev/null && cmake --build --preset app --target wim_dax | tail -1
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_whisper_ggml_real bench_parakeet_tdt_real | tail -1
engines=build/bench/bench/stt/engines

wait_for() {  # a line in a log, for at most two minutes
    for _ in $(seq 1 240); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.5; done
    echo "The program did not log '$2' within two minutes; its log ends:" >&2
    tail -n 5 "$1" >&2
    return 1
}

mib() {  # FIELD PID: a field of the process's status in MiB
    awk -v field="$1:" '$1 == field { printf "%.0f", $2 / 1024 }' "/proc/$2/status"
}

# Where the program keeps a row's file, under its models/stt folder, and the row's name.
installed_as() {
    case $1 in
        parakeet-tdt-0.6b-v3) echo parakeet-tdt-0.6b-v3-int8/parakeet-tdt.bin ;;
        *) echo "ggml-$1.bin" ;;
    esac
}
row_name() {
    case $1 in
        parakeet-tdt-0.6b-v3) echo "Parakeet V3" ;;
        *) echo "Whisper $1" ;;
    esac
}

engine_peak_mib() {  # ROW FILE: the engine binary's peak resident memory in MiB
    local binary=$engines/whisper_ggml/bench_whisper_ggml_real
    [[ $1 == parakeet-* ]] && binary=$engines/parakeet_tdt/bench_parakeet_tdt_real
    "$binary" "$2" "$jfk" | python3 -c 'import json,sys; print(round(json.load(sys.stdin)["max_rss_mib"]))'
}

program_mib() {  # ROW FILE: the program's peak and then held resident memory in MiB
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
    local store installed
    store=$(find "$home" -name settings_store.json | head -n 1)
    [[ -n $store ]] || { echo "The first start wrote no settings store." >&2; return 1; }
    installed=$(dirname "$store")/models/stt/$(installed_as "$row")
    mkdir -p "$(dirname "$installed")"
    cp "$model" "$installed"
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
    # A request sent during the warm-up decodes beside it, on a second state.
    wait_for "$home/app.log" "Warmed up model $row"
    for _ in 1 2; do
        curl -sf -H "x-wim-dax-api-token: $token" -F "file=@$jfk" \
            "http://127.0.0.1:$port/v1/transcribe" >/dev/null
    done
    echo "$(mib VmHWM $pid) $(mib VmRSS $pid)"
    kill -TERM $pid
    wait $pid || true
}

for pair in "$@"; do
    row=${pair%%=*}
    model=${pair#*=}
    read -r peak held < <(program_mib "$row" "$model")
    own=$(engine_peak_mib "$row" "$model")
    over=$((peak - own))
    verdict=met
    ((over <= goal)) || verdict="not met"
    echo "$(row_name "$row"): the program peaks at $peak MiB (holds $held MiB after the second request)," \
        "its engine at $own MiB: $over MiB more (goal at most $goal): $verdict"
done
