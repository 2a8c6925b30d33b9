#!/usr/bin/python3
"""Runs our Parakeet, the reference (transformers on torch) and ONNX Runtime on the int8 export
in turn on real recordings and prints a table per count of busy cores: median seconds of the
transcription, peak resident memory of the process and the word error rate against the
recording's transcription; then how the figures stand against the goals (jfk.wav within
0.4 s on AVX-512 or 0.8 s on AVX2, ahead of ONNX Runtime in every row, at least five times the
reference's speed). Called by scripts/bench-parakeet.sh, which makes the programs, model files
and environments it names.

    bench_parakeet.py --config FILE.json
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../python"))
from bench_turns import held, idle_rss, row_figures, save_runs, stop_on_signals, take_turns  # noqa: E402

OURS, REFERENCE, ONNX = "ours", "reference", "onnxruntime int8"
JFK_GOAL_SECONDS = {"AVX-512": 0.4, "AVX2": 0.8}
REFERENCE_RATIO_GOAL = 5.0


def program_commands(config, wav):
    threads = str(config["threads"])
    commands = {
        OURS: [config["ours"], config["ours_model"], wav],
        REFERENCE: [config["python"], config["reference_driver"], "--checkpoint",
                    config["checkpoint"], "--wav", wav, "--threads", threads],
    }
    if config.get("onnx_model"):
        commands[ONNX] = [config["python"], config["onnx_driver"], "--model",
                          config["onnx_model"], "--wav", wav, "--threads", threads]
    return commands


def goal_lines(config, medians, count):
    """How the medians of one count of busy cores stand against the goals."""
    lines = []
    jfk = medians.get(("jfk 11 s", OURS))
    goal = JFK_GOAL_SECONDS.get(config["instructions"])
    if jfk is not None and goal is not None:
        lines.append("jfk.wav in %.2f s, goal at most %.1f s on %s (%s): %s" % (
            jfk, goal, config["instructions"], held(count, config),
            "met" if jfk <= goal else "not met"))
    for recording in config["recordings"]:
        ours = medians[(recording["name"], OURS)]
        parts = []
        if (recording["name"], ONNX) in medians:
            onnx = medians[(recording["name"], ONNX)]
            parts.append("%.1fx ONNX Runtime int8's speed (%s)" % (
                onnx / ours, "ahead" if ours < onnx else "NOT ahead"))
        reference = medians[(recording["name"], REFERENCE)]
        parts.append("%.1fx the reference's (%s)" % (
            reference / ours, "met" if reference / ours >= REFERENCE_RATIO_GOAL else "not met"))
        lines.append("%s: ours at %s" % (recording["name"], ", ".join(parts)))
    return lines


def print_table(config, runs, programs, count, load):
    print("\n%s (load average %s)\n" % (held(count, config).capitalize(), load))
    print("| file | program | median s | min-max s | x quiet | max RSS MiB | WER | transcript |")
    print("|---|---|---|---|---|---|---|---|")
    medians, stopped = {}, False
    for recording in config["recordings"]:
        for program in programs:
            row = row_figures(config, runs, count, (recording["name"], program),
                              recording["reference"])
            medians[(recording["name"], program)] = row["median"]
            stopped = stopped or bool(row["mark"])
            print("| %s | %s%s | %s |" % (recording["name"], program, row["mark"], row["cells"]))
    if stopped:
        print("\n* A run was stopped at the limit of %d s and counts as that." % config["limit"])
    print()
    for line in goal_lines(config, medians, count):
        print("- " + line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", required=True)
    config = json.load(open(parser.parse_args().config, encoding="utf-8"))
    stop_on_signals()
    programs = list(program_commands(config, "").keys())
    jobs = []
    for recording in config["recordings"]:
        commands = program_commands(config, recording["wav"])
        jobs += [((recording["name"], program), commands[program], lambda a: a["text"])
                 for program in programs]
    runs, loads = take_turns(config, jobs)
    print("Our Parakeet on %s, every program with %d threads on cores %s." % (
        config["instructions"], config["threads"], config["cores"]))
    if not config.get("onnx_model"):
        print("\nNo ONNX Runtime row: the int8 export could not be made. %s" % config["onnx_failure"])
    for count in config.get("busy", [0]):
        print_table(config, runs, programs, count, " / ".join(loads[count]))
    print("\nThe interpreter with torch and transformers imported and nothing loaded: %.0f MiB; "
          "with ONNX Runtime and numpy: %.0f MiB." % (
              idle_rss(config, config["python"], "torch, transformers"),
              idle_rss(config, config["python"], "onnxruntime, numpy")))
    save_runs(config, runs, ("file", "program"))


if __name__ == "__main__":
    main()
