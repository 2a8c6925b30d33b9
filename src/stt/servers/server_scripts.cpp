/*
 * Builds two complete Python programs by joining one shared text with a model-specific one. In
 * either program main parses the arguments and hands serve a loader; serve takes the launch key
 * out of the environment, loads the model and only then opens the port, so even /health gets no
 * connection while the model is loading. A POST passes the host and key checks, has its audio
 * written to a temporary file, and runs the loader's transcribe function on that file under a
 * lock. The file is removed whether or not the model succeeds.
 */
#include "stt/servers/server_scripts.h"

#include <string_view>

namespace wim_dax::stt::servers {
namespace {

// What both servers share: the text clean-up, the HTTP routes and the start-up.
constexpr std::string_view kCommon = R"PY(#!/usr/bin/env python3
# Written by Wim Dax; it is rewritten whenever it differs from the copy inside the application.
import argparse
import base64
import contextlib
import hmac
import json
import os
import sys
import tempfile
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# The longest request body read: an hour of 16 kHz audio in base64 is about 160 MB.
MAX_BODY = 512 * 1024 * 1024

MARKERS = ("<|channel|>final", "<|channel|>analysis", "<|channel|>thought")


def normalize(value):
    if value is None:
        return ""
    if isinstance(value, dict):
        for key in ("text", "content", "answer", "response"):
            if key in value:
                return normalize(value[key])
        return " ".join(normalize(item) for item in value.values()).strip()
    if isinstance(value, (list, tuple)):
        return " ".join(normalize(item) for item in value).strip()
    text = str(value).strip()
    for marker in MARKERS:
        if marker in text:
            text = text.rsplit(marker, 1)[1].strip()
    return text.replace("\n", " ").strip()


def make_handler(model_name, backend, transcribe, port, key):
    hosts = {"127.0.0.1:%d" % port, "localhost:%d" % port}
    # The model answers one recording at a time; health stays answered meanwhile.
    model_lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        # A client that stops sending is dropped after this many seconds.
        timeout = 30

        def log_message(self, *args):
            pass

        def answer(self, status, payload):
            body = json.dumps(payload, ensure_ascii=False).encode("utf-8")
            self.send_response(status)
            self.send_header("content-type", "application/json; charset=utf-8")
            self.send_header("content-length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        # Only the app that started this server, by this machine's name, is answered.
        def admitted(self):
            if self.headers.get("host", "").lower() not in hosts:
                self.answer(403, {"ok": False, "error": "the Host header is not this server"})
                return False
            given = self.headers.get("x-wim-dax-sidecar-key", "").encode("utf-8")
            if not hmac.compare_digest(given, key.encode("utf-8")):
                self.answer(401, {"ok": False, "error": "the launch key is missing or wrong"})
                return False
            return True

        def do_GET(self):
            if not self.admitted():
                return
            if self.path == "/health":
                self.answer(200, {"ok": True, "model": model_name, "backend": backend})
            else:
                self.answer(404, {"ok": False, "error": "not found"})

        def do_POST(self):
            if not self.admitted():
                return
            if self.path != "/v1/audio/transcriptions":
                self.answer(404, {"ok": False, "error": "not found"})
                return
            try:
                length = int(self.headers.get("content-length") or 0)
            except ValueError:
                length = -1
            if length < 0 or length > MAX_BODY:
                self.answer(413, {"ok": False, "error": "the request body is too large"})
                return
            try:
                request = json.loads(self.rfile.read(length))
                audio = base64.b64decode(request["audio_base64"])
                handle, path = tempfile.mkstemp(suffix=".wav")
                try:
                    with os.fdopen(handle, "wb") as wav:
                        wav.write(audio)
                    with model_lock, contextlib.redirect_stdout(sys.stderr):
                        text = normalize(transcribe(path))
                finally:
                    try:
                        os.remove(path)
                    except FileNotFoundError:
                        pass
                self.answer(200, {"text": text})
            except Exception as error:
                self.answer(500, {"ok": False, "error": str(error)})

    return Handler


def serve(port, model_name, backend, load):
    # Taken out of the environment, so nothing the model starts can read it.
    key = os.environ.pop("WIM_DAX_SIDECAR_KEY", "")
    if not key:
        print("WIM_DAX_SIDECAR_KEY is not set; the server does not start without it.",
              file=sys.stderr)
        sys.exit(2)
    with contextlib.redirect_stdout(sys.stderr):
        transcribe = load()
    server = ThreadingHTTPServer(
        ("127.0.0.1", port), make_handler(model_name, backend, transcribe, port, key))
    server.daemon_threads = True
    print(json.dumps({"ok": True, "port": port}), flush=True)
    server.serve_forever()
)PY";

// Continues kCommon and uses its imports and serve. Each loader returns a function that takes the
// path of a WAV file, which is all the shared handler knows of a model. The libraries are imported
// inside the loaders, so a machine needs only the packages of the backend it starts. Both decode
// without sampling and stop at 512 new tokens, which cuts off a longer transcript. The
// transformers model returns the prompt followed by its answer, hence the slice: with 300 prompt
// tokens and an output of 340, only the last 40 are decoded.
constexpr std::string_view kGemma = R"PY(

PROMPT = (
    "Transcribe the following speech segment in its original language. "
    "Only output the transcription, with no newlines. "
    "When transcribing numbers, write digits where appropriate."
)


def load_mlx_vlm(model_dir):
    from mlx_vlm import generate, load
    from mlx_vlm.prompt_utils import apply_chat_template

    model, processor = load(model_dir)

    def transcribe(path):
        prompt = apply_chat_template(processor, model.config, PROMPT, num_audios=1)
        return generate(
            model, processor, prompt, audio=[path], max_tokens=512, temperature=0.0, verbose=False
        )

    return transcribe


def load_transformers(model_dir):
    import torch
    from transformers import AutoModelForImageTextToText, AutoProcessor

    processor = AutoProcessor.from_pretrained(model_dir)
    model = AutoModelForImageTextToText.from_pretrained(
        model_dir, torch_dtype="auto", device_map="auto"
    )

    def transcribe(path):
        messages = [
            {
                "role": "user",
                "content": [{"type": "text", "text": PROMPT}, {"type": "audio", "audio": path}],
            }
        ]
        inputs = processor.apply_chat_template(
            messages,
            add_generation_prompt=True,
            tokenize=True,
            return_dict=True,
            return_tensors="pt",
            enable_thinking=False,
        ).to(model.device)
        with torch.inference_mode():
            output = model.generate(**inputs, max_new_tokens=512, do_sample=False)
        generated = output[0][inputs["input_ids"].shape[-1]:]
        return processor.decode(generated, skip_special_tokens=True)

    return transcribe


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("--backend", choices=("transformers", "mlx-vlm"), default="transformers")
    parser.add_argument("--port", type=int, default=8028)
    args = parser.parse_args()
    load = load_mlx_vlm if args.backend == "mlx-vlm" else load_transformers
    serve(args.port, args.model, args.backend, lambda: load(args.model))


if __name__ == "__main__":
    main()
)PY";

// Continues kCommon in the same way, but feeds the model samples instead of a path. read_wav
// expects 16-bit little-endian PCM and divides by 32768, so 16384 becomes 0.5 and -32768 becomes
// -1.0; the channels of a frame are then averaged, 0.5 and 0.1 giving 0.3. The model folder must
// contain transcribe.py, which is loaded as a module and does the recognition. main sets its
// environment defaults before load_higgs imports torch, and setdefault leaves values that the user
// has already set.
constexpr std::string_view kHiggs = R"PY(


def read_wav(path):
    import wave

    import numpy as np

    with wave.open(path, "rb") as wav:
        channels = wav.getnchannels()
        rate = wav.getframerate()
        frames = wav.readframes(wav.getnframes())
    audio = np.frombuffer(frames, dtype="<i2").astype(np.float32) / 32768.0
    return audio.reshape(-1, channels).mean(axis=1).astype(np.float32), rate


def load_higgs(model_dir):
    import importlib.util

    import torch
    from transformers import AutoModel, AutoTokenizer

    if torch.cuda.is_available():
        device, dtype = "cuda", torch.bfloat16
    elif torch.backends.mps.is_available():
        device, dtype = "mps", torch.bfloat16
    else:
        device, dtype = "cpu", torch.float32
    tokenizer = AutoTokenizer.from_pretrained(model_dir, trust_remote_code=True)
    model = AutoModel.from_pretrained(
        model_dir,
        trust_remote_code=True,
        torch_dtype=dtype,
        attn_implementation="eager",
        low_cpu_mem_usage=True,
    ).to(device)
    model.eval()
    spec = importlib.util.spec_from_file_location(
        "higgs_transcribe", os.path.join(model_dir, "transcribe.py")
    )
    entry = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(entry)
    thinking = os.environ.get("WIM_DAX_HIGGS_ENABLE_THINKING", "").strip().lower() in (
        "1",
        "true",
        "yes",
        "on",
    )
    max_new_tokens = int(os.environ.get("WIM_DAX_HIGGS_MAX_NEW_TOKENS", "512"))

    def transcribe(path):
        audio, rate = read_wav(path)
        return entry.transcribe(
            model,
            tokenizer,
            audio,
            rate,
            enable_thinking=thinking,
            max_new_tokens=max_new_tokens,
        )

    return transcribe


def main():
    os.environ.setdefault("PYTORCH_ENABLE_MPS_FALLBACK", "1")
    os.environ.setdefault("TOKENIZERS_PARALLELISM", "false")
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("--port", type=int, default=8038)
    args = parser.parse_args()
    serve(args.port, args.model, "transformers", lambda: load_higgs(args.model))


if __name__ == "__main__":
    main()
)PY";

}  // namespace

// The shared text has to come first. The model part ends by calling main, and Python runs a file
// from top to bottom, so in the other order main would run before argparse is imported and serve
// is defined, and stop with a NameError. The interpreter line also counts only as the very first
// line of the file.
const std::string& gemma_server_script() {
    // Joined at the first call and kept until the program exits, so callers may hold on to the
    // reference. C++ runs this initialisation once even when several threads arrive together.
    static const std::string script = std::string(kCommon) + std::string(kGemma);
    return script;
}

// Both Higgs settings, thinking and the token limit, are read from the environment while the model
// loads, so a change takes effect only when the server is started again. The limit must be a whole
// number: "1024" works, while "many" or an empty value raises an error in int() and ends the
// program before its port opens.
const std::string& higgs_server_script() {
    // An edit to kCommon reaches this script and the Gemma one alike. Its normalize step accepts a
    // string, dictionary or list from transcribe and keeps only what follows the last channel
    // marker: "<|channel|>analysis a <|channel|>final b" becomes "b". Line breaks turn into
    // spaces, so an answer is a single line.
    static const std::string script = std::string(kCommon) + std::string(kHiggs);
    return script;
}

}  // namespace wim_dax::stt::servers
