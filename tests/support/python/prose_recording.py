"""A long recording of read prose with known words: the paragraphs of a text spoken by a Piper
voice, one after another and over again, with pauses between sentences and a silence of 1 to 3 s
or of 5 to 20 s after each paragraph, as a talk or a dictated document has them.

Test support only. The voice speaks without its noise and the pauses come from a seeded
generator, so that the same arguments make the same samples. Usage:
  prose_recording.py --voice VOICE.onnx --text PROSE.txt --seconds N --wav OUT.wav
writes a 16 kHz mono WAV file and prints the paragraphs' places as JSON:
  [{"start": s, "end": s, "text": "..."}, ...]
"""

import argparse
import json
import random
import sys
import wave

import numpy as np
from piper import PiperVoice, SynthesisConfig

RATE = 16000
HISS = 0.001  # the standard deviation of the hiss, about 60 dB below full scale


def resampled(samples, rate):
    """The samples at RATE, through the spectrum (the voice's rate is not a multiple of it)."""
    count = int(round(len(samples) * RATE / rate))
    spectrum = np.fft.rfft(samples)
    kept = np.zeros(count // 2 + 1, dtype=complex)
    bins = min(len(kept), len(spectrum))
    kept[:bins] = spectrum[:bins]
    return np.fft.irfft(kept, count) * (count / len(samples))


def spoken(voice, paragraph):
    """Each sentence of the paragraph as samples at RATE."""
    still = SynthesisConfig(noise_scale=0.0, noise_w_scale=0.0)
    return [resampled(chunk.audio_float_array.astype(np.float64), chunk.sample_rate)
            for chunk in voice.synthesize(paragraph, still)]


def silence(seconds):
    return np.zeros(int(seconds * RATE))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--voice", required=True)
    parser.add_argument("--text", required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--wav", required=True)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    with open(args.text, encoding="utf-8") as f:
        paragraphs = [" ".join(p.split()) for p in f.read().split("\n\n") if p.strip()]
    voice = PiperVoice.load(args.voice)
    sentences = [spoken(voice, p) for p in paragraphs]
    pick = random.Random(args.seed)
    parts, places, at = [], [], 0
    while at < args.seconds * RATE:
        for paragraph, said in zip(paragraphs, sentences):
            start = at
            for i, sentence in enumerate(said):
                if i > 0:
                    parts.append(silence(pick.uniform(0.3, 1.2)))
                    at += len(parts[-1])
                parts.append(sentence)
                at += len(sentence)
            places.append({"start": start / RATE, "end": at / RATE, "text": paragraph})
            long = pick.random() < 0.5
            parts.append(silence(pick.uniform(5, 20) if long else pick.uniform(1, 3)))
            at += len(parts[-1])
            if at >= args.seconds * RATE:
                break
    samples = np.concatenate(parts)
    # A room's faint hiss, as a microphone records under the voice and in the silences.
    samples += np.random.default_rng(args.seed).normal(0.0, HISS, len(samples))
    samples = np.clip(samples, -1.0, 1.0)
    with wave.open(args.wav, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes((samples * 32767).astype("<i2").tobytes())
    json.dump(places, sys.stdout)


if __name__ == "__main__":
    main()
