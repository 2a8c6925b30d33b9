#!/usr/bin/env bash
# Our Parakeet TDT 0.6B v3 against the reference implementation (transformers' ParakeetForTDT on
# torch, float32) and against ONNX Runtime running an int8 export of the same checkpoint (the form
# other dictation programs ship; made here from the checkpoint with torch's ONNX exporter and
# ONNX Runtime's dynamic int8 quantisation), on the four recordings the reference numbers were
# made from, every program on the same four cores with four threads, the programs taking turns
# each round; a table of median seconds, peak memory and word error rate for each count of busy
# cores asked for (default: none, one and two of the four), then how the figures stand against
# the goals; then ours on minutes of the readings, heard at once and in 30 s pieces. Not a test
# and not run by CI.
# NVIDIA's checkpoint is the one the tests keep in the fixture cache (the ParakeetOracle test
# fetches it); PARAKEET_CHECKPOINT names another folder holding it. What the benchmark makes (our
# engine's file, the Python environment, the export) is kept beside it, in
# <fixture cache>/parakeet-bench.
# A run longer than the limit (seconds, default 180) is stopped and shown as "> limit".
# Usage: scripts/bench-parakeet.sh [cores for taskset, four of them] [rounds] [busy counts]
#   [limit]   e.g. scripts/bench-parakeet.sh 11-14 3 "0 1 2" 180
set -euo pipefail
cores=${1:-11-14}
rounds=${2:-3}
busy=${3:-0 1 2}
limit=${4:-180}
root=$(cd "$(dirname "$0")/.." && pwd)
repo=nvidia/parakeet-tdt-0.6b-v3
revision=541d1f99c6b0c3cd0b11a95167540bb8edefd82b
fixtures=${WIM_DAX_FIXTURE_CACHE:-$root/build/test/test-fixtures}
work=$fixtures/parakeet-bench
python_dir=$root/bench/stt/engines/parakeet_tdt/python
pocketsphinx=/usr/share/pocketsphinx/test/data
source "$root/scripts/bench-helpers.sh"

checkpoint=${PARAKEET_CHECKPOINT:-$(ls -d "$fixtures"/parakeet-hub/*/"${repo/\//--}/$revision" \
    2>/dev/null | head -1)}
if [[ ! -e $checkpoint/model.safetensors ]]; then
    echo "No Parakeet checkpoint in $fixtures/parakeet-hub: run the ParakeetOracle test once," \
        "or name its folder in PARAKEET_CHECKPOINT." >&2
    exit 1
fi
mkdir -p "$work"

cd "$root"
bash scripts/setup.sh >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench -j6 --target bench_parakeet_tdt_real bench_parakeet_tdt_make | tail -1
engines=$root/build/bench/bench/stt/engines/parakeet_tdt

python=$(bench_venv "$python_dir/parakeet_reference.lock" "$work")

# The row's file: 8-bit, which our integer product multiplies faster than f16 at the same words.
ours_model=$work/parakeet-tdt-q8_0.bin
[[ -e $ours_model ]] || "$engines/bench_parakeet_tdt_make" "$checkpoint" "$ours_model" q8_0

# The reference loads the checkpoint as the hub lays it out, with the processor's and
# generation's settings (small files the tests' checkpoint does not keep).
hub_folder=$work/checkpoint
if [[ ! -e $hub_folder/generation_config.json ]]; then
    fetched=$(/usr/bin/python3 tests/support/hub_fetch.py --repo "$repo" --revision "$revision" \
        --downloads "$work/hub" \
        processor_config.json=8346a93a3b987fa1dec57a78f045cd0817d21786589a5a096b41a57a446fd1d7 \
        generation_config.json=b141de6ec6d7f982ece13f98f604e3fe1807ea9c0e839185d0ab7064604209d0)
    mkdir -p "$hub_folder"
    ln -sf "$checkpoint"/{config.json,tokenizer.json,model.safetensors} "$hub_folder/"
    ln -sf "$fetched"/{processor_config.json,generation_config.json} "$hub_folder/"
fi

# The int8 export, made once; what failed is kept and shown instead of its rows.
onnx_model=$work/onnx-int8
onnx_failure=""
if [[ ! -e $onnx_model/pieces.json ]]; then
    rm -rf "$onnx_model.partial"
    log=$work/onnx-export.log
    if "$python" "$python_dir/parakeet_to_onnx.py" export --checkpoint "$hub_folder" \
        -o "$onnx_model.partial" >"$log" 2>&1 &&
        "$python" "$python_dir/parakeet_to_onnx.py" quantize -o "$onnx_model.partial" >>"$log" 2>&1
    then
        mv "$onnx_model.partial" "$onnx_model"
    else
        onnx_failure="Exporting or quantising it failed: $(tail -3 "$log" | tr '\n' ' ')"
        echo "$onnx_failure" >&2
        onnx_model=""
    fi
fi

jfk_words="and so my fellow americans ask not what your country can do for you ask what you can do for your country"
transcription() {  # the words of recording $2 in pocketsphinx's transcription file $1
    sed -n "s|^<s> \(.*\) </s> ($2)\$|\1|p" "$1" | tr -s ' '
}
reading=sense_and_sensibility_01_austen_64kb
# The long-recording test's round: jfk.wav, five readings and a card, as JSON list items.
long_round() {
    printf '{"wav": "%s", "reference": "%s"},' \
        "$root/tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav" "$jfk_words"
    for number in 0870 0880 0890 0920 0930; do
        printf '{"wav": "%s", "reference": "%s"},' "$pocketsphinx/librivox/$reading-$number.wav" \
            "$(transcription $pocketsphinx/librivox/transcription $reading-$number)"
    done
    printf '{"wav": "%s", "reference": "%s"}' "$pocketsphinx/cards/001.wav" \
        "$(transcription $pocketsphinx/cards/cards.transcription 001)"
}
if grep -q avx512f /proc/cpuinfo; then instructions=AVX-512; else instructions=AVX2; fi

ONNX_FAILURE=$onnx_failure /usr/bin/python3 - "$work/config.json" <<EOF
import json, os, sys
json.dump({
    "work": "$work", "cores": "$cores", "rounds": $rounds, "threads": 4,
    "busy": [$(echo $busy | tr ' ' ',')], "limit": $limit, "instructions": "$instructions",
    "ours": "$engines/bench_parakeet_tdt_real", "ours_model": "$ours_model",
    "python": "$python", "checkpoint": "$hub_folder",
    "reference_driver": "$python_dir/parakeet_reference_transcribe.py",
    "onnx_driver": "$python_dir/parakeet_onnx_transcribe.py",
    "onnx_model": "$onnx_model", "onnx_failure": os.environ["ONNX_FAILURE"],
    "recordings": [
        {"name": "jfk 11 s", "reference": "$jfk_words",
         "wav": "$root/tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav"},
        {"name": "reading 0870 7 s", "wav": "$pocketsphinx/librivox/$reading-0870.wav",
         "reference": "$(transcription $pocketsphinx/librivox/transcription $reading-0870)"},
        {"name": "reading 0920 6 s", "wav": "$pocketsphinx/librivox/$reading-0920.wav",
         "reference": "$(transcription $pocketsphinx/librivox/transcription $reading-0920)"},
        {"name": "cards 001 1 s", "wav": "$pocketsphinx/cards/001.wav",
         "reference": "$(transcription $pocketsphinx/cards/cards.transcription 001)"},
    ],
    "long": {"minutes": [2.5, 5, 10], "round": [$(long_round)]},
}, open(sys.argv[1], "w"), indent=1)
EOF
echo "load before: $(uptime)"
/usr/bin/python3 "$python_dir/bench_parakeet.py" --config "$work/config.json"
/usr/bin/python3 "$python_dir/bench_parakeet_long.py" --config "$work/config.json"
echo "load after: $(uptime)"
