"""How a long recording of known texts was heard: the word error rate of each stretch of it, the
longest run of its words missing from the transcript, and every run of three or more.

    long_file_report.py PIECES HEARD [STRETCH_SECONDS]

PIECES is a JSON list of {"start", "end", "text"} (seconds, the reference's words); HEARD the
transcript as JSON: {"text", "segments"}, each segment timed by start_ms/end_ms, start/end
(seconds) or t0/t1 (hundredths). A word is matched only by one heard within 30 s of it (the words of a segment
spread evenly over it), so that the same words said elsewhere in the recording cannot stand in
for words lost here. Prints JSON.
"""
import json
import re
import sys


def words(text):
    text = text.lower().replace("mr.", "mister").replace("mr ", "mister ")
    return re.findall(r"[a-z0-9']+", text)


def seconds(segment):
    if "start_ms" in segment:
        return segment["start_ms"] / 1000, segment["end_ms"] / 1000
    if "t0" in segment:
        return segment["t0"] / 100, segment["t1"] / 100
    return segment["start"], segment["end"]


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


if __name__ == "__main__":
    with open(sys.argv[1]) as f:
        reference = json.load(f)
    with open(sys.argv[2]) as f:
        transcript = json.load(f)
    print(json.dumps(report(reference, transcript, float(sys.argv[3]) if len(sys.argv) > 3 else 600)))
