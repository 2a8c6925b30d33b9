"""A stand-in for the OCR runtime package, installed by tests as ocr_runtime/__main__.py.

It speaks the runtime's line protocol on standard input and output. A request's "mode" asks for
a fault instead of an answer: "wrong_id", "blank", "garbage", "late" (answers after "delay"
seconds), "exit". Every answer's "info" holds the process id, the working folder, the runtime's
environment and, for a request without a frame, the raw request line; an "ocr" answer also
holds one snippet and the frame's decoded size.
STAND_IN_LOG, when set, names a file that gets one line per request ("<pid> <op>").
STAND_IN_PROBE_DELAY delays every "probe" answer by that many seconds.
"""

import base64
import json
import os
import sys
import time

ENVIRONMENT = ["OCR_RUNTIME_MODEL_ROOT", "OCR_RUNTIME_CATALOG_ID", "OCR_RUNTIME_BACKEND",
               "PYTHONUNBUFFERED"]


def note(op):
    path = os.environ.get("STAND_IN_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as log:
            log.write("%d %s\n" % (os.getpid(), op))


def answer(request, raw):
    info = {"pid": os.getpid(), "cwd": os.getcwd(),
            "env": {name: os.environ.get(name) for name in ENVIRONMENT}}
    if "frame_b64" not in request:
        info["line"] = raw
    reply = {"request_id": request.get("request_id", 0), "ok": True, "info": info}
    if request.get("op") == "ocr":
        frame = base64.b64decode(request.get("frame_b64", ""))
        info["frame_bytes"] = len(frame)
        reply["snippets"] = [{"text": "runtime text", "confidence": 0.75, "x": 0.1, "y": 0.2,
                              "width": 0.5, "height": 0.25}]
    return reply


def main():
    sys.stderr.write("  stand-in runtime up for %s  \n" % os.environ.get("OCR_RUNTIME_CATALOG_ID"))
    sys.stderr.flush()
    for line in sys.stdin:
        raw = line.rstrip("\n")
        request = json.loads(raw)
        op = request.get("op")
        mode = request.get("mode", "")
        note(op)
        sys.stderr.write("  handling %s  \n" % op)
        sys.stderr.flush()
        if mode == "exit":
            sys.exit(3)
        if mode == "blank":
            sys.stdout.write("\n")
            sys.stdout.flush()
            continue
        if mode == "garbage":
            sys.stdout.write("not json\n")
            sys.stdout.flush()
            continue
        if mode == "late":
            time.sleep(float(request.get("delay", 2.0)))
        if op == "probe" and os.environ.get("STAND_IN_PROBE_DELAY"):
            time.sleep(float(os.environ["STAND_IN_PROBE_DELAY"]))
        reply = answer(request, raw)
        if mode == "wrong_id":
            reply["request_id"] += 100
        sys.stdout.write(json.dumps(reply) + "\n")
        sys.stdout.flush()


main()
