"""Transcribes a 16 kHz mono WAV file with whisper.cpp through its Python binding and prints
the segments, their token ids and the time taken as JSON.

Greedy decoding at temperature 0 without fallback, language "en", attention in f32 (no flash
attention), as our own engine computes it.

    python whispercpp_transcribe.py --model FILE --wav FILE [--threads N] [--no-timestamps]
"""

import argparse
import json
import sys
import time
import wave

import numpy as np
import _pywhispercpp as pw


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getframerate() != 16000 or w.getnchannels() != 1 or w.getsampwidth() != 2:
            sys.exit("%s is not 16 kHz mono 16-bit PCM." % path)
        pcm = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return pcm.astype(np.float32) / np.float32(32768)


def segments(ctx):
    out = []
    for i in range(pw.whisper_full_n_segments(ctx)):
        out.append({
            "t0": pw.whisper_full_get_segment_t0(ctx, i),
            "t1": pw.whisper_full_get_segment_t1(ctx, i),
            "text": pw.whisper_full_get_segment_text(ctx, i).decode("utf-8", "replace"),
            "tokens": [pw.whisper_full_get_token_id(ctx, i, j)
                       for j in range(pw.whisper_full_n_tokens(ctx, i))],
        })
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("--wav", required=True)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--no-timestamps", action="store_true")
    args = parser.parse_args()

    context_params = pw.whisper_context_default_params()
    context_params.use_gpu = False
    context_params.flash_attn = False
    ctx = pw.whisper_init_from_file_with_params(args.model, context_params)
    params = pw.whisper_full_default_params(pw.WHISPER_SAMPLING_GREEDY)
    params.n_threads = args.threads
    params.language = "en"
    params.temperature = 0.0
    params.temperature_inc = 0.0
    params.no_timestamps = args.no_timestamps
    params.print_progress = False
    params.print_timestamps = False
    audio = read_wav(args.wav)
    started = time.monotonic()
    if pw.whisper_full(ctx, params, audio, len(audio)) != 0:
        sys.exit("whisper.cpp could not transcribe %s." % args.wav)
    seconds = time.monotonic() - started
    json.dump({"segments": segments(ctx), "seconds": seconds}, sys.stdout)


if __name__ == "__main__":
    main()
