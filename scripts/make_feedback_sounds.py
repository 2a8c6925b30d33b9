#!/usr/bin/python3
"""Writes the start and stop sounds of the built-in feedback themes into resources/.

Run once when the sounds change; the WAV files it writes are committed. Each sound is a short
16-bit mono file synthesised here: "marimba" is two struck bars (rising to start, falling to stop)
and "pop" a short bubble whose pitch rises to start and falls to stop.
"""

import pathlib
import wave

import numpy as np

RATE = 22050
PEAK = 0.6
RESOURCES = pathlib.Path(__file__).resolve().parent.parent / "resources"


def envelope(length, attack, decay):
    t = np.arange(length) / RATE
    rise = np.clip(t / attack, 0.0, 1.0)
    return rise * np.exp(-t / decay)


def marimba_note(frequency, seconds):
    """A struck bar: the fundamental and the bar's two inharmonic overtones, each dying faster."""
    length = int(seconds * RATE)
    t = np.arange(length) / RATE
    note = np.zeros(length)
    for ratio, level, decay in ((1.0, 1.0, 0.09), (3.93, 0.35, 0.03), (9.24, 0.12, 0.012)):
        note += level * np.sin(2 * np.pi * frequency * ratio * t) * envelope(length, 0.002, decay)
    return note


def marimba(first, second):
    gap = int(0.09 * RATE)
    one = marimba_note(first, 0.3)
    two = marimba_note(second, 0.3)
    sound = np.zeros(gap + len(two))
    sound[: len(one)] += one
    sound[gap:] += two
    return sound


def pop(start_hz, end_hz):
    seconds = 0.12
    length = int(seconds * RATE)
    t = np.arange(length) / RATE
    sweep = start_hz + (end_hz - start_hz) * np.minimum(t / 0.05, 1.0)
    phase = 2 * np.pi * np.cumsum(sweep) / RATE
    return np.sin(phase) * envelope(length, 0.003, 0.025)


def write(name, sound):
    sound = sound / np.max(np.abs(sound)) * PEAK
    fade = min(len(sound), int(0.01 * RATE))
    sound[-fade:] *= np.linspace(1.0, 0.0, fade)
    samples = np.round(sound * 32767).astype("<i2")
    with wave.open(str(RESOURCES / f"{name}.wav"), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())


def main():
    write("marimba_start", marimba(880.0, 1318.5))
    write("marimba_stop", marimba(1318.5, 880.0))
    write("pop_start", pop(420.0, 980.0))
    write("pop_stop", pop(980.0, 420.0))


if __name__ == "__main__":
    main()
