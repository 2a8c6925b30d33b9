"""A stand-in for the local speech runtime: the speech route answers espeak-ng audio of the
requested text, listen/prepare answers {} and listen/voices an empty list. Every speech request
body is appended, one JSON text a line, to the record file."""
import argparse
import http.server
import json
import os
import subprocess
import tempfile


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/listen/voices"):
            return self.answer(200, "application/json", b"[]")
        return self.answer(404, "application/json", b'{"detail":"Not Found"}')

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path == "/listen/prepare":
            return self.answer(200, "application/json", b"{}")
        if self.path != self.server.speech_path:
            return self.answer(404, "application/json", b'{"detail":"Not Found"}')
        with open(self.server.record, "ab") as record:
            record.write(body + b"\n")
        text = json.loads(body)["input"]
        with tempfile.TemporaryDirectory() as folder:
            wav = os.path.join(folder, "speech.wav")
            subprocess.run(["espeak-ng", "-w", wav, "--", text], check=True)
            with open(wav, "rb") as audio:
                return self.answer(200, "audio/wav", audio.read())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--speech-path", default="/v1/audio/speech")
    options = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.record = options.record
    server.speech_path = options.speech_path
    print("listening", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
