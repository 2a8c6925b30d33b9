# Fixture: a small server shaped like the pinned mlx-audio server around its transcription
# route. The web framework and mlx are stubbed by the test driver.
import wave
from typing import Optional

import numpy as np
from fastapi import FastAPI, File, Form, Request, UploadFile
from fastapi.responses import JSONResponse, PlainTextResponse

app = FastAPI()
STT_EXTRA_GENERATE_ARGS = ("language",)


class _Provider:
    def __init__(self):
        self.models = {}

    def load_model(self, name):
        return self.models.setdefault(name, _StubModel())


class _StubModel:
    def generate(self, path, language=None, temperature=None):
        with wave.open(path, "rb") as w:
            frames = w.getnframes()
        return {"text": f"  heard {frames} frames in {language}  ", "path": path}


model_provider = _Provider()


def audio_write(path, audio, sample_rate):
    samples = (np.clip(audio, -1.0, 1.0) * 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(sample_rate)
        w.writeframes(samples.tobytes())


async def _preflight_model_load(name):
    model_provider.load_model(name)


def get_inference_broker():
    raise RuntimeError("the broker path is not reached once patched")


@app.post("/v1/audio/transcriptions")
async def stt_transcriptions(file: UploadFile = File(...), model: str = Form(...)):
    payload = None
    audio = None
    sample_rate = 16000
    await _preflight_model_load(payload.model)
    result = None
    handle = get_inference_broker().submit(result)
    return handle
