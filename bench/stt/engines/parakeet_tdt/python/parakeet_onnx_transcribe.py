"""Transcribes a 16 kHz mono WAV file with ONNX Runtime on the int8 export that
parakeet_to_onnx.py makes, and prints the text and the time taken (the sessions already made:
features, encoder and greedy decoding) as JSON. Only numpy and ONNX Runtime, as the programs
that ship this form run it: the features are the reference's, computed in numpy, and the
decoding is the reference's greedy token-and-duration walk.

    python parakeet_onnx_transcribe.py --model DIR --wav FILE [--threads N]
"""

import json
import os

import numpy as np
import onnxruntime

import driver

N_FFT, HOP, WINDOW, PREEMPHASIS = 512, 160, 400, 0.97
LOG_GUARD, EPSILON = 2.0**-24, 1e-5
# A hang guard, as NeMo's greedy decoding has: past it the walk moves on a frame.
MAX_SYMBOLS_PER_FRAME = 10


def features(samples, mel_filters):
    """Normalised log-mel frames (frames x bins) and the mask of the frames that count."""
    emphasised = np.concatenate([samples[:1], samples[1:] - PREEMPHASIS * samples[:-1]])
    padded = np.pad(emphasised, N_FFT // 2)
    frames = 1 + len(emphasised) // HOP
    window = np.zeros(N_FFT)
    start = (N_FFT - WINDOW) // 2
    window[start:start + WINDOW] = np.hanning(WINDOW)
    starts = HOP * np.arange(frames)[:, None] + np.arange(N_FFT)[None, :]
    spectrum = np.fft.rfft(padded[starts] * window, axis=1)
    power = spectrum.real ** 2 + spectrum.imag ** 2
    log_mel = np.log(power @ mel_filters.T.astype(np.float64) + LOG_GUARD)
    valid = len(emphasised) // HOP
    mean = log_mel[:valid].mean(axis=0)
    std = np.sqrt(((log_mel[:valid] - mean) ** 2).sum(axis=0) / (valid - 1))
    normalised = (log_mel - mean) / (std + EPSILON)
    normalised[valid:] = 0.0
    return normalised.astype(np.float32), np.arange(frames) < valid


class Model:
    def __init__(self, folder, threads):
        options = onnxruntime.SessionOptions()
        options.intra_op_num_threads = threads
        options.inter_op_num_threads = 1

        def session(name):
            return onnxruntime.InferenceSession(os.path.join(folder, name + ".int8.onnx"),
                                                options, providers=["CPUExecutionProvider"])

        self.encoder, self.decoder, self.joint = (session(n) for n in ("encoder", "decoder", "joint"))
        self.mel_filters = np.load(os.path.join(folder, "mel_filters.npy"))
        with open(os.path.join(folder, "pieces.json"), encoding="utf-8") as f:
            about = json.load(f)
        self.pieces, self.blank = about["pieces"], about["blank"]
        self.durations = about["durations"]
        self.state_shape = (about["layers"], 1, about["width"])

    def step(self, token, hidden, cell):
        return self.decoder.run(None, {"token": np.array([[token]], dtype=np.int64),
                                       "hidden": hidden, "cell": cell})

    def transcribe(self, samples):
        frames, mask = features(samples, self.mel_filters)
        encoded, lengths = self.encoder.run(None, {"input_features": frames[None],
                                                   "attention_mask": mask[None]})
        encoded, length = encoded[0], int(lengths[0])
        zeros = np.zeros(self.state_shape, dtype=np.float32)
        output, hidden, cell = self.step(self.blank, zeros, zeros)
        tokens, frame, symbols = [], 0, 0
        while frame < length:
            logits = self.joint.run(None, {"encoder_frame": encoded[None, frame:frame + 1],
                                           "decoder_output": output})[0].reshape(-1)
            token = int(np.argmax(logits[:self.blank + 1]))
            duration = self.durations[int(np.argmax(logits[self.blank + 1:]))]
            if token != self.blank:
                tokens.append(token)
                output, hidden, cell = self.step(token, hidden, cell)
                symbols += 1
            # A blank always moves on.
            if duration == 0 and (token == self.blank or symbols >= MAX_SYMBOLS_PER_FRAME):
                duration = 1
            if duration > 0:
                symbols = 0
            frame += duration
        return "".join(self.pieces[t] for t in tokens).replace("\u2581", " ").strip()


def main():
    args = driver.arguments("--model")
    model = Model(args.model, args.threads)
    samples = driver.samples_of(args.wav).astype(np.float64)
    driver.answer(model.transcribe, samples)


if __name__ == "__main__":
    main()
