"""A stand-in for the local speech runtime, started as `python -m runtime.app` in its root.

It listens on 127.0.0.1 at SPEECH_RUNTIME_PORT and answers POST listen/prepare once ready.
Scripted by variables:
  STAND_IN_RECORD        file that receives argv, working folder and environment (JSON)
  STAND_IN_EXIT          exit at once with this status after writing STAND_IN_STDERR
  STAND_IN_READY_DELAY   seconds before listen/prepare answers 2xx (503 until then)
  STAND_IN_PREPARE_STATUS the status listen/prepare answers once ready (default 200)
  STAND_IN_IGNORE_TERM   "1": SIGTERM is ignored
"""
import http.server
import json
import os
import signal
import socket
import sys
import time

START = time.monotonic()


def record():
    path = os.environ.get("STAND_IN_RECORD")
    if not path:
        return
    with open(path, "w", encoding="utf-8") as out:
        json.dump({"argv": sys.argv, "orig_argv": getattr(sys, "orig_argv", []),
                   "executable": sys.executable, "cwd": os.getcwd(),
                   "env": dict(os.environ)}, out)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body=b"{}"):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.answer(404, b'{"detail":"Not Found"}')

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        if self.path != "/listen/prepare":
            return self.answer(404, b'{"detail":"Not Found"}')
        if time.monotonic() - START < float(os.environ.get("STAND_IN_READY_DELAY", "0")):
            return self.answer(503)
        self.answer(int(os.environ.get("STAND_IN_PREPARE_STATUS", "200")))


class Server(http.server.ThreadingHTTPServer):
    # A test may hold the port bound with SO_REUSEPORT, so that no other server takes it first.
    def server_bind(self):
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        super().server_bind()


def main():
    record()
    if "STAND_IN_EXIT" in os.environ:
        sys.stderr.write(os.environ.get("STAND_IN_STDERR", ""))
        sys.stderr.flush()
        sys.exit(int(os.environ["STAND_IN_EXIT"]))
    if os.environ.get("STAND_IN_IGNORE_TERM") == "1":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
    port = int(os.environ.get("SPEECH_RUNTIME_PORT", "8008"))
    server = Server(("127.0.0.1", port), Handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
