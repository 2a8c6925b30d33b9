#!/usr/bin/python3
"""A stand-in for llama-server: records how it was started (its key from --api-key or, as the
real server, LLAMA_API_KEY), binds --host/--port, answers
/health as scripted in fake-script.json beside it and chat completions for its alias."""
import json
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))


def append(name, record):
    with open(os.path.join(HERE, name), "a", encoding="utf-8") as out:
        out.write(json.dumps(record) + "\n")


def main():
    args = sys.argv[1:]
    options = {}
    for i, arg in enumerate(args):
        if arg.startswith("--") and i + 1 < len(args) and not args[i + 1].startswith("--"):
            options[arg] = args[i + 1]
    script_path = os.path.join(HERE, "fake-script.json")
    script = {}
    if os.path.exists(script_path):
        with open(script_path, encoding="utf-8") as f:
            script = json.load(f)
    append("starts.jsonl", {
        "pid": os.getpid(),
        "argv": args,
        "cwd": os.getcwd(),
        "ld_library_path": os.environ.get("LD_LIBRARY_PATH"),
        "api_key": os.environ.get("LLAMA_API_KEY"),
        "cmdline": open("/proc/self/cmdline", "rb").read().decode(errors="replace"),
        "stdin": os.readlink("/proc/self/fd/0"),
    })
    print(f"fake llama-server {os.getpid()} starting", flush=True)
    print(f"fake llama-server {os.getpid()} diagnostics", file=sys.stderr, flush=True)
    if "exit_code" in script:
        print(script.get("last_words", ""), file=sys.stderr, flush=True)
        sys.exit(script["exit_code"])
    started = time.monotonic()
    healthy_after = script.get("healthy_after_ms", 0)
    key = options.get("--api-key", os.environ.get("LLAMA_API_KEY"))

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def answer(self, status, body):
            data = json.dumps(body).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path != "/health":
                return self.answer(404, {"error": "not found"})
            ready = healthy_after is not None and (time.monotonic() - started) * 1000 >= healthy_after
            self.answer(200 if ready else 503, {"status": "ok" if ready else "loading"})

        def do_POST(self):
            body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))))
            append("chats.jsonl", {"pid": os.getpid(), "path": self.path,
                                   "authorization": self.headers.get("Authorization"),
                                   "body": body})
            if self.headers.get("Authorization") != f"Bearer {key}":
                return self.answer(401, {"error": "Invalid API Key"})
            if self.path != "/v1/chat/completions" or body.get("model") != options.get("--alias"):
                return self.answer(404, {"error": "unknown model"})
            text = "local: " + body["messages"][-1]["content"]
            text = text[: body["max_tokens"] * 4]
            self.answer(200, {"choices": [{"message": {"role": "assistant", "content": text}}]})

    try:
        server = ThreadingHTTPServer((options["--host"], int(options["--port"])), Handler)
    except OSError as error:
        print(f"couldn't bind HTTP server socket: {error}", file=sys.stderr, flush=True)
        sys.exit(1)
    server.serve_forever()


main()
