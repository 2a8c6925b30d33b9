"""Imports the patched fixture server with the web framework stubbed and calls its PCM route
and its inline recognition; prints what they answered as JSON."""
import asyncio
import json
import os
import struct
import sys
import tempfile
import types

import numpy as np

fastapi = types.ModuleType("fastapi")
responses = types.ModuleType("fastapi.responses")


class FastAPI:
    def __init__(self):
        self.routes = {}

    def post(self, path):
        def register(handler):
            self.routes[path] = handler
            return handler

        return register


class JSONResponse:
    def __init__(self, content=None, status_code=200):
        self.content = content
        self.status_code = status_code


class PlainTextResponse(JSONResponse):
    pass


fastapi.FastAPI = FastAPI
fastapi.File = fastapi.Form = lambda *args, **kwargs: None
fastapi.Request = fastapi.UploadFile = object
responses.JSONResponse = JSONResponse
responses.PlainTextResponse = PlainTextResponse
sys.modules["fastapi"] = fastapi
sys.modules["fastapi.responses"] = responses

private = tempfile.mkdtemp(prefix="driver-")
tempfile.tempdir = private
sys.path.insert(0, sys.argv[1])
import mlx_audio.server as server  # noqa: E402


class Body:
    def __init__(self, data):
        self.data = data

    async def body(self):
        return self.data


route = server.app.routes["/v1/audio/transcriptions/pcm"]


def call(data, rate):
    answer = asyncio.run(route(Body(data), model="m", sample_rate=rate, language="en"))
    return [answer.status_code, answer.content]


good = struct.pack("<4f", 0.0, 0.1, -0.1, 0.2)
results = {
    "good": call(good, 16000),
    "rate 0": call(good, 0),
    "rate 192001": call(good, 192001),
    "rate 192000": call(good, 192000)[0],
    "six bytes": call(b"\0" * 6, 16000),
    "empty": call(b"", 16000),
    "nan": call(struct.pack("<2f", 0.0, float("nan")), 16000),
    "infinite": call(struct.pack("<2f", float("inf"), 0.0), 16000),
}
# Two hours at 16 kHz pass the checks; the recognition itself is not what is measured here.
run_inline = server._wim_dax_run_stt_inline
server._wim_dax_run_stt_inline = lambda *args: ({"text": " long "}, {})
limit = 16000 * 4 * 60 * 60 * 2
results["two hours"] = call(bytes(limit), 16000)
results["one frame more"] = call(bytes(limit + 4), 16000)

# A client's file name that climbs out of the temporary folder.
outside = os.path.dirname(private)
before = sorted(os.listdir(outside))
payload, timing = run_inline(
    "m", np.zeros(160, dtype=np.float32), 16000, {"language": "en", "bogus": 1}, "../../escape.wav"
)
results["escape"] = {
    "left in the private folder": os.listdir(private),
    "new beside it": sorted(set(os.listdir(outside)) - set(before)),
    "escape files": [p for p in ("/tmp/escape.wav", os.path.join(outside, "escape.wav"))
                     if os.path.exists(p)],
    "written inside": payload["path"].startswith(private + "/"),
    "timing keys": sorted(timing),
    "text": payload["text"],
}
print(json.dumps(results))
