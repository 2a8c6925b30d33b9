#!/usr/bin/env python3
"""Word timings for Reader audio units.

Reads a manifest of units (a 16-bit PCM WAV file, the unit's text and where to write its word
file), finds the voiced stretches of each recording by frame energy and lays the unit's words
over them in proportion to their spoken weight. Only the standard library is used, so this runs
under any Python 3 the Reader finds.
"""

import argparse
import array
import json
import math
import os
import sys
import wave

FRAME_SECONDS = 0.01
# Quieter than this share of the loudest frame counts as silence.
SILENCE_SHARE = 0.08
# Gaps shorter than this are pauses inside speech, not silence between words.
BRIDGE_SECONDS = 0.06
LONG_PAUSE = set(".!?\u2026\u3002\uff01\uff1f")
SHORT_PAUSE = set(",:;\u2013\u2014\u3001\uff0c")


class AlignError(Exception):
    pass


def word_weight(word):
    pause = 4 if word[-1] in LONG_PAUSE else 2 if word[-1] in SHORT_PAUSE else 0
    return max(len(word), 1) + 1 + pause


def read_mono(path):
    try:
        with wave.open(path, "rb") as wav:
            if wav.getsampwidth() != 2:
                raise AlignError(f"'{path}' is not a 16-bit PCM WAV file.")
            channels = wav.getnchannels()
            rate = wav.getframerate()
            frames = wav.readframes(wav.getnframes())
    except OSError as error:
        raise AlignError(f"Could not read '{path}': {error.strerror or error}.") from None
    except (EOFError, wave.Error) as error:
        raise AlignError(f"'{path}' is not a readable WAV file ({error}).") from None
    samples = array.array("h")
    samples.frombytes(frames)
    if sys.byteorder == "big":
        samples.byteswap()
    if channels > 1:
        samples = array.array(
            "h", (sum(samples[i:i + channels]) // channels for i in range(0, len(samples), channels)))
    return samples, rate


def voiced_stretches(samples, rate):
    """(start, end) seconds of the stretches whose energy stands above the silence floor."""
    frame = max(int(rate * FRAME_SECONDS), 1)
    energies = []
    for start in range(0, len(samples), frame):
        block = samples[start:start + frame]
        energies.append(math.sqrt(sum(s * s for s in block) / len(block)))
    if not energies or max(energies) == 0:
        return []
    floor = max(energies) * SILENCE_SHARE
    stretches = []
    for index, energy in enumerate(energies):
        if energy < floor:
            continue
        start = index * frame / rate
        end = min((index + 1) * frame, len(samples)) / rate
        if stretches and start - stretches[-1][1] <= BRIDGE_SECONDS:
            stretches[-1][1] = end
        else:
            stretches.append([start, end])
    return stretches


def to_real_time(stretches, voiced_position):
    """The time of a position measured along the voiced stretches laid end to end."""
    for start, end in stretches:
        length = end - start
        if voiced_position <= length:
            return start + voiced_position
        voiced_position -= length
    return stretches[-1][1]


def align(words, samples, rate):
    duration = len(samples) / rate if rate else 0.0
    stretches = voiced_stretches(samples, rate) or [[0.0, duration]]
    voiced = sum(end - start for start, end in stretches)
    weights = [word_weight(word) for word in words]
    total = max(sum(weights), 1)
    records = []
    running = 0
    for weight in weights:
        start = to_real_time(stretches, voiced * running / total)
        running += weight
        end = to_real_time(stretches, voiced * running / total)
        start_ms = int(round(start * 1000))
        end_ms = max(int(round(end * 1000)), start_ms)
        records.append({"start_ms": start_ms, "end_ms": max(min(end_ms, int(duration * 1000)), start_ms)})
    return records


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--manifest", required=True)
    args = parser.parse_args()
    try:
        with open(args.manifest, "r", encoding="utf-8") as handle:
            manifest = json.load(handle)
        for item in manifest["items"]:
            samples, rate = read_mono(item["wav"])
            records = align(item["text"].split(), samples, rate)
            partial = item["out"] + ".partial"
            with open(partial, "w", encoding="utf-8") as out:
                json.dump(records, out)
            os.replace(partial, item["out"])
    except AlignError as error:
        print(error, file=sys.stderr)
        return 1
    except (OSError, ValueError, KeyError, TypeError) as error:
        print(f"The alignment manifest could not be used: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
