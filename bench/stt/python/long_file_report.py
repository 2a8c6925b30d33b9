"""How the running program heard a long recording of known texts, from the runs the
LongFileEveryWord test writes for scripts/bench-long-file.sh: per engine, the word error rate of
each ten-minute stretch (goal: each within 0.01 of the first's), the longest run of words missing
or heard as other words (goal: none of three or more), every run of three or more, the time per
minute of audio and the program's peak memory.

    long_file_report.py RUN.json...

A run holds "engine", "pieces" (each recording's "start" and "end" in seconds and its words),
"heard" (the file route's answer, its segments timed by start_ms and end_ms), "seconds" (the
request's), "audio_seconds" and "peak_mib". A word is matched only by one heard within 30 s of
it (the words of a segment spread evenly over it), so that the same words said elsewhere in the
recording cannot stand in for words lost here.
"""
import json
import re
import sys


def words(text):
    text = text.lower().replace("mr.", "mister").replace("mr ", "mister ")
    return re.findall(r"[a-z0-9']+", text)


def seconds(segment):
    return segment["start_ms"] / 1000, segment["end_ms"] / 1000


def timed_words(pieces_or_segments, timing):
    """Each word with a time, spread evenly over its piece or segment."""
    out = []
    for item in pieces_or_segments:
        start, finish = timing(item)
        said = words(item["text"])
        for k, word in enumerate(said):
            out.append((word, start + (finish - start) * (k + 0.5) / len(said)))
    return out


def alignment(ref, hyp, reach):
    """The edit operations turning ref into hyp ('=' kept, 's' replaced, 'd' lost, 'i' added),
    a word matching only words heard within `reach` seconds of it; the cells outside that band
    are never visited, so that an hour is aligned in seconds."""
    n, m = len(ref), len(hyp)
    times = [t for _, t in hyp]
    lows, highs, lo, hi = [0], [min(m, 1)], 0, 0
    for _, t in ref:
        while lo < m and times[lo] < t - reach:
            lo += 1
        while hi < m and times[hi] <= t + reach:
            hi += 1
        lows.append(lo)
        highs.append(max(hi, lo))
    lows[0], highs[0] = 0, lows[1] if n else m
    if n:
        highs[n] = m
    infinity = float("inf")
    rows, back = [], []
    for i in range(n + 1):
        lo, hi = lows[i], highs[i]
        if i > 0:
            lo = min(lo, lows[i - 1] if i > 1 else 0)
            lo = max(0, min(lo, highs[i - 1]))
            lows[i] = lo
        row = [infinity] * (hi - lo + 1)
        steps = bytearray(hi - lo + 1)
        above, above_lo = (rows[-1], lows[i - 1]) if i else (None, 0)

        def up(j):
            k = j - above_lo
            return above[k] if above is not None and 0 <= k < len(above) else infinity

        for j in range(lo, hi + 1):
            if i == 0:
                row[j - lo], steps[j - lo] = j, 2
                continue
            best, step = up(j) + 1, 1
            if j > 0:
                kept = up(j - 1) + (ref[i - 1][0] != hyp[j - 1][0] or
                                    abs(ref[i - 1][1] - hyp[j - 1][1]) > reach)
                if kept <= best:
                    best, step = kept, 0
                if j > lo and row[j - lo - 1] + 1 < best:
                    best, step = row[j - lo - 1] + 1, 2
            row[j - lo], steps[j - lo] = best, step
        rows.append(row)
        back.append(steps)
    i, j, ops = n, m, []
    while i > 0 or j > 0:
        step = back[i][j - lows[i]] if lows[i] <= j <= highs[i] else (1 if j < lows[i] else 2)
        if i == 0:
            step = 2
        if step == 0:
            ops.append("=" if ref[i - 1][0] == hyp[j - 1][0] else "s")
            i, j = i - 1, j - 1
        elif step == 1:
            ops.append("d")
            i -= 1
        else:
            ops.append("i")
            j -= 1
    return ops[::-1]


def report(pieces, heard, stretch, reach=30.0):
    ref = timed_words(pieces, lambda p: (p["start"], p["end"]))
    hyp = timed_words(heard["segments"], seconds)
    ops = alignment(ref, hyp, reach)
    end = max(p["end"] for p in pieces)
    count = max(1, round(end / stretch))
    place = lambda t: min(int(t // stretch), count - 1)
    said, errors = [0] * count, [0] * count
    for _, t in ref:
        said[place(t)] += 1
    runs, run, run_start, i, j = [], 0, 0.0, 0, 0
    for op in ops:
        if op == "i":
            errors[place(hyp[j][1])] += 1
            j += 1
            continue
        if op != "=":
            errors[place(ref[i][1])] += 1
        if op != "=":
            run_start = ref[i][1] if run == 0 else run_start
            run += 1
        else:
            if run >= 3:
                runs.append({"words": run, "at_seconds": round(run_start, 1)})
            run = 0
        i += 1
        j += op != "d"
    if run >= 3:
        runs.append({"words": run, "at_seconds": round(run_start, 1)})
    return {
        "stretch_seconds": stretch,
        "wer": round(sum(errors) / max(1, len(ref)), 4),
        "wer_per_stretch": [round(e / max(1, s), 4) for e, s in zip(errors, said)],
        "longest_missing_run": max([r["words"] for r in runs], default=0),
        "missing_runs": sorted(runs, key=lambda r: -r["words"]),
    }


def summary(run):
    figures = report(run["pieces"], run["heard"], 600)
    stretches = figures["wer_per_stretch"]
    lines = [
        f"{run['engine']}: {run['audio_seconds'] / 60:.1f} min of audio",
        "  WER per 10 minutes: " + ", ".join(f"{w:.4f}" for w in stretches)
        + f" (whole {figures['wer']:.4f}; goal: each within 0.01 of the first's: "
        + ("met" if all(abs(w - stretches[0]) <= 0.01 for w in stretches) else "missed") + ")",
        f"  longest run of missing words: {figures['longest_missing_run']} (goal 0: "
        + ("met" if figures["longest_missing_run"] == 0 else "missed") + ")",
        f"  time per audio minute: {run['seconds'] / (run['audio_seconds'] / 60):.2f} s",
        f"  peak memory of the program: {run['peak_mib']:.0f} MiB",
    ]
    for missing in figures["missing_runs"][:10]:
        lines.append(f"  {missing['words']} words missing at {missing['at_seconds']:.1f} s")
    return "\n".join(lines)


if __name__ == "__main__":
    for path in sys.argv[1:]:
        with open(path) as f:
            print(summary(json.load(f)))
