"""Reference forward pass of a Whisper model stored as a ggml file, in NumPy (float64).

Written from the model's published architecture for the tests: it reads the file itself,
expands every block type, and computes the log-mel spectrogram of some audio, the encoder's
output for the first 30 s window and the decoder's logits for a token prompt.

usage: whisper_reference.py MODEL SAMPLES_F32 PROMPT_TOKENS OUTPUT
PROMPT_TOKENS is a comma-separated list. OUTPUT receives float32 values: the spectrogram
(n_mels x frames), the encoder output (n_audio_ctx x n_state) and the logits (tokens x n_vocab).
"""
import math
import struct
import sys

import numpy as np

HPARAM_NAMES = ["n_vocab", "n_audio_ctx", "n_audio_state", "n_audio_head", "n_audio_layer",
                "n_text_ctx", "n_text_state", "n_text_head", "n_text_layer", "n_mels", "ftype"]


def half(raw):
    return np.frombuffer(raw, dtype="<f2").astype(np.float64)


def expand_blocks(kind, raw, count):
    """Values of `count` elements stored in a ggml block type."""
    if kind == 0:
        return np.frombuffer(raw, dtype="<f4").astype(np.float64)
    if kind == 1:
        return half(raw)
    if kind == 13:
        return expand_q5_k(raw, count)
    layout = {2: (18, False, False), 3: (20, True, False), 6: (22, False, True),
              7: (24, True, True), 8: (34, False, False)}
    size, with_min, five = layout[kind]
    blocks = np.frombuffer(raw, dtype=np.uint8).reshape(-1, size)
    d = half(blocks[:, 0:2].tobytes())[:, None]
    if kind == 8:
        q = blocks[:, 2:].view(np.int8).astype(np.float64)
        return (q * d).reshape(-1)
    pos = 2
    if with_min:
        m = half(blocks[:, 2:4].tobytes())[:, None]
        pos = 4
    high = np.zeros((blocks.shape[0], 32), dtype=np.int64)
    if five:
        qh = blocks[:, pos:pos + 4].copy().view("<u4").astype(np.int64)
        bits = (qh >> np.arange(32)[None, :]) & 1
        high = bits << 4
        pos += 4
    qs = blocks[:, pos:pos + 16].astype(np.int64)
    q = np.concatenate([qs & 0x0F, qs >> 4], axis=1) | high
    if with_min:
        return (q * d + m).reshape(-1)
    offset = 16 if five else 8
    return ((q - offset) * d).reshape(-1)


def expand_q5_k(raw, count):
    blocks = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 176)
    out = np.zeros((blocks.shape[0], 256))
    for b, block in enumerate(blocks):
        d = half(block[0:2].tobytes())[0]
        dmin = half(block[2:4].tobytes())[0]
        s = block[4:16].astype(np.int64)
        qh = block[16:48].astype(np.int64)
        ql = block[48:176].astype(np.int64)
        scales = np.zeros(8, dtype=np.int64)
        mins = np.zeros(8, dtype=np.int64)
        for j in range(8):
            if j < 4:
                scales[j] = s[j] & 63
                mins[j] = s[j + 4] & 63
            else:
                scales[j] = (s[j + 4] & 0x0F) | ((s[j - 4] >> 6) << 4)
                mins[j] = (s[j + 4] >> 4) | ((s[j] >> 6) << 4)
        for i in range(256):
            chunk, within = divmod(i, 64)
            sub = 2 * chunk + (1 if within >= 32 else 0)
            l = within % 32
            low = ql[32 * chunk + l]
            nibble = (low >> 4) if within >= 32 else (low & 0x0F)
            bit = (qh[l] >> sub) & 1
            out[b, i] = d * scales[sub] * (nibble + 16 * bit) - dmin * mins[sub]
    return out.reshape(-1)[:count]


def bytes_for(kind, count):
    sizes = {0: (1, 4), 1: (1, 2), 2: (32, 18), 3: (32, 20), 6: (32, 22), 7: (32, 24),
             8: (32, 34), 13: (256, 176)}
    block, size = sizes[kind]
    return count // block * size


def read_model(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = 0

    def take(n):
        nonlocal pos
        chunk = data[pos:pos + n]
        pos += n
        return chunk

    def i32():
        return struct.unpack("<i", take(4))[0]

    assert struct.unpack("<I", take(4))[0] == 0x67676D6C
    hp = {name: i32() for name in HPARAM_NAMES}
    n_mel, n_fft = i32(), i32()
    filters = np.frombuffer(take(4 * n_mel * n_fft), dtype="<f4").astype(np.float64)
    filters = filters.reshape(n_mel, n_fft)
    for _ in range(i32()):
        take(i32())
    tensors = {}
    while pos < len(data):
        n_dims, name_len, kind = i32(), i32(), i32()
        ne = [i32() for _ in range(n_dims)]
        name = take(name_len).decode()
        count = int(np.prod(ne))
        values = expand_blocks(kind, take(bytes_for(kind, count)), count)
        # ggml lists the fastest dimension first; NumPy wants it last.
        tensors[name] = values.reshape(list(reversed(ne)))
    return hp, filters, tensors


def log_mel(samples, filters):
    n_fft, hop = 400, 160
    audio = np.concatenate([samples, np.zeros(30 * 16000)])
    padded = np.pad(audio, (n_fft // 2, n_fft // 2), mode="reflect")
    frames = 1 + (len(padded) - n_fft) // hop
    window = 0.5 * (1 - np.cos(2 * np.pi * np.arange(n_fft) / n_fft))
    index = np.arange(n_fft)[None, :] + hop * np.arange(frames)[:, None]
    spectrum = np.fft.rfft(padded[index] * window, axis=1)
    power = np.abs(spectrum[:-1]) ** 2  # the last frame is dropped
    mel = filters @ power.T
    log_spec = np.log10(np.maximum(mel, 1e-10))
    log_spec = np.maximum(log_spec, log_spec.max() - 8.0)
    return (log_spec + 4.0) / 4.0


def gelu(x):
    """The tanh form, which whisper.cpp computes in place of the error function."""
    return 0.5 * x * (1.0 + np.tanh(math.sqrt(2.0 / math.pi) * (x + 0.044715 * x ** 3)))


def layer_norm(x, gain, bias):
    mean = x.mean(axis=-1, keepdims=True)
    var = ((x - mean) ** 2).mean(axis=-1, keepdims=True)
    return (x - mean) / np.sqrt(var + 1e-5) * gain + bias


def conv1d(x, weight, bias, stride):
    """x: (channels, time); weight: (out, in, 3); padding 1."""
    padded = np.pad(x, ((0, 0), (1, 1)))
    steps = (x.shape[1] + 2 - 3) // stride + 1
    out = np.zeros((weight.shape[0], steps))
    for tap in range(3):
        taken = padded[:, tap:tap + stride * (steps - 1) + 1:stride]
        out += weight[:, :, tap] @ taken
    return out + bias.reshape(-1, 1)


def attention(q_in, kv_in, t, prefix, heads, causal):
    q = q_in @ t[prefix + ".query.weight"].T + t[prefix + ".query.bias"]
    k = kv_in @ t[prefix + ".key.weight"].T
    v = kv_in @ t[prefix + ".value.weight"].T + t[prefix + ".value.bias"]
    n, d = q.shape
    head = d // heads
    scale = head ** -0.25
    out = np.zeros_like(q)
    for h in range(heads):
        cols = slice(h * head, (h + 1) * head)
        scores = (q[:, cols] * scale) @ (k[:, cols] * scale).T
        if causal:
            scores = scores + np.triu(np.full((n, k.shape[0]), -np.inf), 1)
        scores = np.exp(scores - scores.max(axis=1, keepdims=True))
        scores /= scores.sum(axis=1, keepdims=True)
        out[:, cols] = scores @ v[:, cols]
    return out @ t[prefix + ".out.weight"].T + t[prefix + ".out.bias"]


def mlp(x, t, prefix):
    hidden = gelu(x @ t[prefix + "mlp.0.weight"].T + t[prefix + "mlp.0.bias"])
    return hidden @ t[prefix + "mlp.2.weight"].T + t[prefix + "mlp.2.bias"]


def encoder(mel, hp, t):
    window = mel[:, :2 * hp["n_audio_ctx"]]
    x = gelu(conv1d(window, t["encoder.conv1.weight"], t["encoder.conv1.bias"], 1))
    x = gelu(conv1d(x, t["encoder.conv2.weight"], t["encoder.conv2.bias"], 2)).T
    x = x + t["encoder.positional_embedding"]
    for i in range(hp["n_audio_layer"]):
        p = f"encoder.blocks.{i}."
        h = layer_norm(x, t[p + "attn_ln.weight"], t[p + "attn_ln.bias"])
        x = x + attention(h, h, t, p + "attn", hp["n_audio_head"], False)
        x = x + mlp(layer_norm(x, t[p + "mlp_ln.weight"], t[p + "mlp_ln.bias"]), t, p)
    return layer_norm(x, t["encoder.ln_post.weight"], t["encoder.ln_post.bias"])


def decoder(tokens, audio, hp, t):
    embedding = t["decoder.token_embedding.weight"]
    x = embedding[tokens] + t["decoder.positional_embedding"][:len(tokens)]
    for i in range(hp["n_text_layer"]):
        p = f"decoder.blocks.{i}."
        h = layer_norm(x, t[p + "attn_ln.weight"], t[p + "attn_ln.bias"])
        x = x + attention(h, h, t, p + "attn", hp["n_text_head"], True)
        h = layer_norm(x, t[p + "cross_attn_ln.weight"], t[p + "cross_attn_ln.bias"])
        x = x + attention(h, audio, t, p + "cross_attn", hp["n_text_head"], False)
        x = x + mlp(layer_norm(x, t[p + "mlp_ln.weight"], t[p + "mlp_ln.bias"]), t, p)
    x = layer_norm(x, t["decoder.ln.weight"], t["decoder.ln.bias"])
    return x @ embedding.T


def main():
    model, samples_path, prompt, output = sys.argv[1:5]
    hp, filters, tensors = read_model(model)
    samples = np.fromfile(samples_path, dtype="<f4").astype(np.float64)
    mel = log_mel(samples, filters)
    audio = encoder(mel, hp, tensors)
    tokens = [int(tok) for tok in prompt.split(",")]
    logits = decoder(tokens, audio, hp, tensors)
    with open(output, "wb") as f:
        for array in (mel, audio, logits):
            f.write(np.ascontiguousarray(array, dtype="<f4").tobytes())


if __name__ == "__main__":
    main()
