#!/usr/bin/env bash
# The Whisper engine's speed and memory on base-shaped models of every stored type, from an
# optimised build: the peak FMA rate and read bandwidth of the same cores, the encoder (30 s
# window) against that peak and against f16, the decoder step (one token and 5 beams) against
# that bandwidth, and the kernel family that ran; medians of 5.
# Usage: scripts/bench-whisper.sh [cores for taskset, four of them]
set -euo pipefail
cores=${1:-11-14}
cmake --preset bench >/dev/null
cmake --build --preset bench -j4 --target bench_stt bench_whisper_ggml_memory |
  tail -1
bench=build/bench/bench/stt
filter='BM_PeakFma/4/|BM_ReadBandwidth/4/|BM_OpenblasSgemm/4/|BM_Encoder30s/1/4/'
filter+='|BM_EncoderAgainstF16/1/4/|BM_DecoderStep/1/4/'
taskset -c "$cores" "$bench/bench_stt" --benchmark_filter="$filter" \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
taskset -c "$cores" "$bench/engines/whisper_ggml/bench_whisper_ggml_memory"
