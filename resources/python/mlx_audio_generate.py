#!/usr/bin/env python3
"""Speaks one text with an MLX speech model through the installed mlx-audio package and writes
it as a 16-bit mono WAV.

Exits 0 only when the output file was written; any failure is reported on standard error with
exit status 1.
"""

import argparse
import inspect
import os
import sys
import wave


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--model", required=True)
    parser.add_argument("--text", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--lang-code", default="en")
    parser.add_argument("--speed", type=float, default=1.0)
    parser.add_argument("--temperature", type=float)
    parser.add_argument("--repetition-penalty", type=float)
    parser.add_argument("--top-p", type=float)
    parser.add_argument("--top-k", type=int)
    parser.add_argument("--min-p", type=float)
    parser.add_argument("--cfg-weight", type=float)
    parser.add_argument("--exaggeration", type=float)
    parser.add_argument("--max-tokens", type=int)
    parser.add_argument("--voice")
    parser.add_argument("--instruct")
    parser.add_argument("--ref-audio")
    parser.add_argument("--ref-text")
    return parser.parse_args(argv)


def generation_options(args, generate):
    """The options the model's generate accepts, among those given."""
    wanted = {
        "text": args.text,
        "voice": args.voice,
        "speed": args.speed,
        "lang_code": args.lang_code,
        "temperature": args.temperature,
        "repetition_penalty": args.repetition_penalty,
        "top_p": args.top_p,
        "top_k": args.top_k,
        "min_p": args.min_p,
        "cfg_weight": args.cfg_weight,
        "exaggeration": args.exaggeration,
        "max_tokens": args.max_tokens,
        "instruct": args.instruct,
        "ref_audio": args.ref_audio,
        "ref_text": args.ref_text,
    }
    try:
        parameters = inspect.signature(generate).parameters
    except (TypeError, ValueError):
        parameters = {}
    open_ended = any(p.kind == p.VAR_KEYWORD for p in parameters.values())
    return {
        key: value
        for key, value in wanted.items()
        if value is not None and (key == "text" or open_ended or key in parameters)
    }


def write_wav(path, chunks, sample_rate):
    import numpy as np

    samples = np.concatenate([np.asarray(chunk, dtype=np.float32).reshape(-1) for chunk in chunks])
    if samples.size == 0:
        raise RuntimeError("the model produced no audio")
    pcm = (np.clip(samples, -1.0, 1.0) * 32767.0).astype("<i2")
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(int(sample_rate))
        out.writeframes(pcm.tobytes())


def main(argv):
    args = parse_args(argv)
    from mlx_audio.tts.utils import load_model

    model = load_model(args.model)
    chunks = []
    sample_rate = getattr(model, "sample_rate", 24000)
    for result in model.generate(**generation_options(args, model.generate)):
        chunks.append(result.audio)
        sample_rate = getattr(result, "sample_rate", sample_rate)
    if not chunks:
        raise RuntimeError("the model produced no audio")
    write_wav(args.output, chunks, sample_rate)
    if not os.path.exists(args.output):
        raise RuntimeError(f"no audio file was written to {args.output}")


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except Exception as error:  # one line for the application's message
        print(f"{type(error).__name__}: {error}", file=sys.stderr)
        sys.exit(1)
