"""What the two Parakeet drivers beside this file share: their arguments, the recording as
mono 16 kHz samples, and the JSON answer with the seconds of the transcription alone. Imports
nothing but soundfile, so that ONNX Runtime's driver stays free of torch."""

import argparse
import json
import sys
import time

import soundfile


def arguments(model_flag):
    parser = argparse.ArgumentParser()
    parser.add_argument(model_flag, required=True)
    parser.add_argument("--wav", required=True)
    parser.add_argument("--threads", type=int, default=4)
    return parser.parse_args()


def samples_of(path):
    samples, rate = soundfile.read(path, dtype="float32")
    if rate != 16000:
        sys.exit("%s is not sampled at 16 kHz." % path)
    return samples.mean(axis=1) if samples.ndim > 1 else samples


def answer(transcribe, samples):
    """Prints the text `transcribe` gives for `samples` and the seconds it took."""
    started = time.monotonic()
    text = transcribe(samples)
    json.dump({"text": text, "seconds": time.monotonic() - started}, sys.stdout)
