#!/usr/bin/python3
"""Our Parakeet on minutes of the readings with known words (the round of recordings the
configuration names, over and over, as the long-recording test builds them), heard at once and
cut into 30 s pieces heard one by one and joined, quiet, on the benchmark's cores: median seconds,
peak memory and word error rate for each length, then how the figures stand against the goals
(time and memory growing linearly with the length; at once no worse than in pieces). Called by
scripts/bench-parakeet.sh after bench_parakeet.py, with the same configuration.

    bench_parakeet_long.py --config FILE.json
"""

import argparse
import json
import math
import os
import sys
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../python"))
from bench_turns import row_figures, stop_on_signals, take_turns, word_error_rate  # noqa: E402

PIECE_SECONDS = 30
WHOLE, PIECES = "at once", "in %d s pieces" % PIECE_SECONDS


def long_recording(config, seconds):
    """Whole rounds of the readings reaching `seconds`, written once into the work folder: the
    WAV's path, its length in seconds and its words."""
    frames, texts = [], []
    for reading in config["long"]["round"]:
        with wave.open(reading["wav"], "rb") as wav:
            frames.append(wav.readframes(wav.getnframes()))
        texts.append(reading["reference"])
    round_seconds = sum(len(f) for f in frames) / 2 / 16000.0
    rounds = math.ceil(seconds / round_seconds)
    path = os.path.join(config["work"], "readings-%d-rounds.wav" % rounds)
    if not os.path.exists(path):
        with wave.open(path + ".partial", "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(16000)
            out.writeframes(b"".join(frames) * rounds)
        os.rename(path + ".partial", path)
    return path, rounds * round_seconds, " ".join(texts * rounds)


def goal_lines(lengths, medians, peaks, rates):
    shortest, longest = lengths[0], lengths[-1]
    lines = []
    for how in (WHOLE, PIECES):
        per_minute = ["%.2f" % (medians[(name, how)] / (seconds / 60)) for name, seconds in lengths]
        lines.append("%s: seconds per minute of speech %s, peak memory %s MiB" % (
            how, " / ".join(per_minute),
            " / ".join("%.0f" % peaks[(name, how)] for name, _ in lengths)))
    growth = (medians[(longest[0], WHOLE)] / medians[(shortest[0], WHOLE)]) / (
        longest[1] / shortest[1])
    lines.append("at once, %s against %s: the time grew %.2fx as fast as the length "
                 "(linear: about 1), the peak memory by %.0f MiB" % (
                     longest[0], shortest[0], growth,
                     peaks[(longest[0], WHOLE)] - peaks[(shortest[0], WHOLE)]))
    for name, _ in lengths:
        whole, pieces = rates[(name, WHOLE)], rates[(name, PIECES)]
        lines.append("%s: WER at once %.3f, in pieces %.3f (goal no worse: %s)" % (
            name, whole, pieces, "met" if whole <= pieces else "not met"))
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", required=True)
    config = json.load(open(parser.parse_args().config, encoding="utf-8"))
    config["busy"] = [0]
    stop_on_signals()
    lengths, references, jobs = [], {}, []
    for minutes in config["long"]["minutes"]:
        wav, seconds, reference = long_recording(config, minutes * 60)
        name = "%.1f min" % (seconds / 60)
        lengths.append((name, seconds))
        references[name] = reference
        command = [config["ours"], config["ours_model"], wav]
        jobs += [((name, WHOLE), command, lambda a: a["text"]),
                 ((name, PIECES), command + [str(PIECE_SECONDS)], lambda a: a["text"])]
    runs, loads = take_turns(config, jobs)
    print("\nOur Parakeet on the readings over and over, quiet, %d threads on cores %s "
          "(load average %s)\n" % (config["threads"], config["cores"], " / ".join(loads[0])))
    print("| length | heard | median s | min-max s | x quiet | max RSS MiB | WER | transcript |")
    print("|---|---|---|---|---|---|---|---|")
    medians, peaks, rates = {}, {}, {}
    for name, _ in lengths:
        for how in (WHOLE, PIECES):
            row = row_figures(config, runs, 0, (name, how), references[name])
            medians[(name, how)] = row["median"]
            peaks[(name, how)] = max(r["max_rss_mib"] for r in row["done"])
            rates[(name, how)] = word_error_rate(references[name], row["done"][-1]["text"])
            print("| %s | %s%s | %s |" % (name, how, row["mark"], row["cells"]))
    print()
    for line in goal_lines(lengths, medians, peaks, rates):
        print("- " + line)


if __name__ == "__main__":
    main()
