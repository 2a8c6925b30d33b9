#!/usr/bin/env python3
"""Generates one sound offline with MusicGen or AudioLDM 2 and writes it as a 16-bit mono WAV.

Any failure is reported as one line on standard error with exit status 1.
"""

import argparse
import os
import sys
import wave

MODES = ("sfx", "ambience", "music", "song", "composition")


class GenerationError(Exception):
    pass


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--backend", required=True, choices=("musicgen", "audioldm2"))
    parser.add_argument("--prompt", required=True)
    parser.add_argument("--mode", required=True, choices=MODES)
    parser.add_argument("--model-dir", required=True)
    parser.add_argument("--seconds", required=True, type=int)
    parser.add_argument("--seed", required=True, type=int)
    parser.add_argument("--out", required=True)
    return parser.parse_args(argv)


def require(module):
    try:
        return __import__(module)
    except ImportError:
        raise GenerationError(f"The runtime is missing the Python package '{module}'.")


def require_file(model_dir, relative):
    path = os.path.join(model_dir, relative)
    if not os.path.isfile(path):
        raise GenerationError(f"The model folder is missing {relative}.")


def generate_musicgen(args):
    require_file(args.model_dir, "config.json")
    torch = require("torch")
    transformers = require("transformers")
    torch.manual_seed(args.seed)
    processor = transformers.AutoProcessor.from_pretrained(args.model_dir, local_files_only=True)
    model = transformers.MusicgenForConditionalGeneration.from_pretrained(
        args.model_dir, local_files_only=True)
    inputs = processor(text=[args.prompt], padding=True, return_tensors="pt")
    frame_rate = model.config.audio_encoder.frame_rate
    audio = model.generate(**inputs, max_new_tokens=max(1, int(args.seconds * frame_rate)))
    rate = model.config.audio_encoder.sampling_rate
    return audio[0, 0].cpu().numpy().tolist(), rate


def generate_audioldm2(args):
    require_file(args.model_dir, "model_index.json")
    torch = require("torch")
    diffusers = require("diffusers")
    generator = torch.Generator().manual_seed(args.seed)
    pipe = diffusers.AudioLDM2Pipeline.from_pretrained(args.model_dir, local_files_only=True)
    result = pipe(args.prompt, num_inference_steps=100, audio_length_in_s=float(args.seconds),
                  generator=generator)
    return list(result.audios[0]), 16000


def write_wav(path, samples, rate):
    frames = bytearray()
    for sample in samples:
        value = max(-1.0, min(1.0, float(sample)))
        frames += int(round(value * 32767)).to_bytes(2, "little", signed=True)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(int(rate))
        out.writeframes(bytes(frames))


def main(argv):
    args = parse_args(argv)
    if args.seconds <= 0:
        raise GenerationError("--seconds must be at least 1.")
    if not os.path.isdir(args.model_dir):
        raise GenerationError(f"The model folder {args.model_dir} does not exist.")
    os.environ.setdefault("HF_HUB_OFFLINE", "1")
    if args.backend == "musicgen":
        samples, rate = generate_musicgen(args)
    else:
        samples, rate = generate_audioldm2(args)
    write_wav(args.out, samples, rate)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except GenerationError as error:
        print(str(error), file=sys.stderr)
        sys.exit(1)
    except Exception as error:  # one line for the app, whatever the library raised
        print(f"{type(error).__name__}: {error}".splitlines()[0], file=sys.stderr)
        sys.exit(1)
