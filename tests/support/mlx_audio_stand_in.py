"""A stand-in for the mlx-audio server, run by a fake interpreter with the server's arguments
("-m mlx_audio.server --port P"). It records argv, working folder and environment to
STAND_IN_RECORD (one JSON text a line, one line a start; the fake interpreter names itself in
FAKE_PYTHON_PROGRAM) and answers GET /v1/models with
STAND_IN_MODELS_STATUS (default 200)."""
import http.server
import json
import os
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        status = int(os.environ.get("STAND_IN_MODELS_STATUS", "200")) if self.path == "/v1/models" else 404
        body = b'{"data":[]}'
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    args = sys.argv[1:]
    record = os.environ.get("STAND_IN_RECORD")
    if record:
        with open(record, "a", encoding="utf-8") as out:
            out.write(json.dumps({"args": args, "cwd": os.getcwd(),
                                  "program": os.environ.get("FAKE_PYTHON_PROGRAM"),
                                  "unbuffered": os.environ.get("PYTHONUNBUFFERED")}) + "\n")
    port = int(args[args.index("--port") + 1])
    http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()


if __name__ == "__main__":
    main()
