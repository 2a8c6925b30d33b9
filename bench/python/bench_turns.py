"""What the benchmarks that run our engine beside other programs share: the programs take turns
on the same pinned cores, each run in a process of its own timed by /usr/bin/time, quiet and
with some of those cores held by busy loops, as other programs hold them on a desktop in use;
and the word error rate of what each heard.

A program's command prints JSON with "text" (or what `text_of` reads) and "seconds", the time of
the transcription alone with the model already loaded.
"""

import contextlib
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile


def normalized_words(text):
    """Lower-case words without punctuation, an apostrophe inside a word kept."""
    words, word = [], bytearray()

    def flush():
        while word and word[-1] == ord("'"):
            word.pop()
        if word:
            words.append(bytes(word))
            word.clear()

    for byte in text.encode("utf-8"):
        if chr(byte).isascii() and chr(byte).isalnum() or byte >= 0x80:
            word.append(ord(chr(byte).lower()) if byte < 0x80 else byte)
        elif byte == ord("'") and word:
            word.append(byte)
        else:
            flush()
    flush()
    return words


def word_error_rate(reference, hypothesis):
    ref, hyp = normalized_words(reference), normalized_words(hypothesis)
    if not ref:
        return 0.0 if not hyp else 1.0
    row = list(range(len(hyp) + 1))
    for i in range(1, len(ref) + 1):
        diagonal, row[0] = row[0], i
        for j in range(1, len(hyp) + 1):
            above = row[j]
            row[j] = min(above + 1, row[j - 1] + 1, diagonal + (ref[i - 1] != hyp[j - 1]))
            diagonal = above
    return row[-1] / len(ref)


def core_list(cores):
    """The cores of a taskset list such as "11-14" or "2,5-7", in order."""
    listed = []
    for part in cores.split(","):
        first, _, last = part.partition("-")
        listed.extend(range(int(first), int(last or first) + 1))
    return listed


@contextlib.contextmanager
def busy_loops(config, count):
    """`count` busy loops, each pinned to one of the last `count` benchmark cores, while the
    block runs."""
    loops = [subprocess.Popen(["taskset", "-c", str(core), "/bin/sh", "-c", "while :; do :; done"])
             for core in core_list(config["cores"])[-count:]] if count > 0 else []
    try:
        yield
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()


def pinned(config, command):
    """The command on the benchmark's cores."""
    return ["taskset", "-c", config["cores"]] + command


def run_once(config, command, text_of=lambda answer: answer["text"]):
    """The program's text and seconds, with the process's peak resident memory and wall time;
    None when it takes longer than the configured limit."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as timing:
        # In a process group of its own, so that the program itself ends with the timer that
        # runs it, also when this benchmark is stopped.
        with subprocess.Popen(["/usr/bin/time", "-o", timing.name, "-f", "%M %e"]
                              + pinned(config, command), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, start_new_session=True) as done:
            try:
                stdout, stderr = done.communicate(timeout=config.get("limit") or None)
            except subprocess.TimeoutExpired:
                os.killpg(done.pid, signal.SIGKILL)
                done.communicate()
                return None
            except BaseException:
                os.killpg(done.pid, signal.SIGKILL)
                raise
        if done.returncode != 0:
            sys.exit("%s failed:\n%s" % (" ".join(command), stderr[-2000:]))
        max_rss_kib, wall = timing.read().split()[-2:]
    answer = json.loads(stdout)
    return {"text": text_of(answer), "seconds": answer["seconds"],
            "max_rss_mib": int(max_rss_kib) / 1024.0, "wall": float(wall)}


def idle_rss(config, python, module):
    """Peak memory of the interpreter that only imports the library: the floor under its row."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as timing:
        subprocess.run(["/usr/bin/time", "-o", timing.name, "-f", "%M"]
                       + pinned(config, [python, "-c", "import " + module]), check=True)
        return int(timing.read().split()[-1]) / 1024.0


def held(count, config):
    return "quiet" if count == 0 else "%d of %d cores busy" % (count, len(core_list(config["cores"])))


def seconds_of(config, results):
    """The runs' seconds, one past the limit counting as the limit."""
    return [r["seconds"] if r else config.get("limit", 0) for r in results]


def load_average():
    return "%.2f %.2f %.2f" % os.getloadavg()


def stop_on_signals():
    """The busy loops end with this process, also when it is told to stop."""
    for stop in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(stop, lambda number, frame: sys.exit(128 + number))


def take_turns(config, jobs):
    """Every job in turn each round, once per count of busy cores. `jobs` are (key, command,
    text_of) with `key` a tuple naming the row; gives the runs by (busy count,) + key and the
    load averages each count began at."""
    runs, loads = {}, {}
    for round_index in range(config["rounds"]):
        for count in config.get("busy", [0]):
            loads.setdefault(count, []).append(load_average())
            with busy_loops(config, count):
                for key, command, text_of in jobs:
                    result = run_once(config, command, text_of)
                    runs.setdefault((count,) + key, []).append(result)
                    print("round %d, %s, %s: %s" % (
                        round_index + 1, held(count, config), " ".join(key),
                        "%.2f s, %.0f MiB" % (result["seconds"], result["max_rss_mib"])
                        if result else "over %d s" % config["limit"]),
                        file=sys.stderr, flush=True)
    return runs, loads


def save_runs(config, runs, names):
    """The runs as JSON in the work folder, each key's parts under `names`."""
    with open(os.path.join(config["work"], "runs.json"), "w", encoding="utf-8") as out:
        json.dump([dict(zip(("busy_cores",) + names, key), runs=value)
                   for key, value in runs.items()], out, indent=1)


def row_figures(config, runs, count, key, reference):
    """A table row's figures for the runs of `key` with `count` cores busy: its cells (median
    and range of seconds, the median against the quiet one, peak memory, word error rate and the
    transcript), its median, and "*" as its mark when a run was stopped at the limit (its true
    figures are higher)."""
    results = runs[(count,) + key]
    done = [r for r in results if r is not None]
    seconds = seconds_of(config, results)
    quiet = seconds_of(config, runs.get((0,) + key, []))
    median = statistics.median(seconds)
    text = done[-1]["text"].strip() if done else ""
    cells = "%.2f | %.2f-%.2f | %s | %s | %s | %s" % (
        median, min(seconds), max(seconds),
        "%.2f" % (median / statistics.median(quiet)) if quiet else "-",
        "%.0f" % max(r["max_rss_mib"] for r in done) if done else "-",
        "%.3f" % word_error_rate(reference, text) if done else "-",
        text if len(text) <= 60 else text[:57] + "...")
    return {"cells": cells, "median": median, "mark": "*" if len(done) < len(results) else "",
            "done": done}
