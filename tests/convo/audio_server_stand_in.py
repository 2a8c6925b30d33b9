#!/usr/bin/python3
# A stand-in for the speech-to-speech helper: serves /health, /transcribe and /respond on
# 127.0.0.1 at the --port given, behaving as STAND_IN_* variables say, and writes what it
# received into STAND_IN_RECORD (a folder), one JSON file per request.
import base64
import http.server
import json
import os
import socket
import sys
import time

env = os.environ.get
record = env("STAND_IN_RECORD")
port = int(sys.argv[sys.argv.index("--port") + 1])
unhealthy = int(env("STAND_IN_UNHEALTHY_PROBES", "0"))
counter = {"n": 0}


def note(name, data):
    if not record:
        return
    counter["n"] += 1
    with open(os.path.join(record, f"{counter['n']:03d}-{name}.json"), "w") as out:
        json.dump(data, out)


note("start", {"argv": sys.argv[1:], "uid": os.getuid(), "pid": os.getpid(),
               "model": env("PERSONAPLEX_MODEL_ID"), "cache": env("QWEN3_CACHE_DIR")})

mode = env("STAND_IN_MODE", "serve")
if mode == "exit":
    for i in range(int(env("STAND_IN_LINES", "3"))):
        print(f"stand-in error line {i}", file=sys.stderr)
    sys.stderr.flush()
    sys.exit(2)
if mode == "silent":
    while True:
        time.sleep(60)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, kind="application/json"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("content-type", kind)
        self.send_header("content-length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        global unhealthy
        note("health", {"path": self.path})
        if unhealthy > 0:
            unhealthy -= 1
            self.answer(503, "warming up", "text/plain")
        else:
            self.answer(200, "{}")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("content-length", "0")))
        if self.path == "/transcribe":
            note("transcribe", {"type": self.headers.get("content-type"),
                                "bytes": base64.b64encode(body).decode()})
            behaviour = env("STAND_IN_TRANSCRIBE", "ok")
            if behaviour == "500":
                self.answer(500, "broken", "text/plain")
            else:
                self.answer(200, json.dumps({"text": "   " if behaviour == "blank" else "hello there",
                                             "duration": 1.0}))
        elif self.path == "/respond":
            note("respond", {"type": self.headers.get("content-type"), "body": json.loads(body)})
            behaviour = env("STAND_IN_RESPOND", "audio")
            if behaviour == "empty":
                self.answer(200, "{}")
            elif behaviour == "503":
                self.answer(503, "model busy", "text/plain")
            elif behaviour == "notjson":
                self.answer(200, "not json", "text/plain")
            else:
                self.answer(200, json.dumps({"transcript": "Hello back!",
                                             "audio_base64": env("STAND_IN_REPLY_AUDIO", ""),
                                             "duration": 1.5, "text_tokens": 4}))
        else:
            self.answer(404, "{}")


class Server(http.server.ThreadingHTTPServer):
    # The test holds the port bound with SO_REUSEPORT until it ends.
    def server_bind(self):
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        super().server_bind()


Server(("127.0.0.1", port), Handler).serve_forever()
