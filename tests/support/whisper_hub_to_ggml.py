#!/usr/bin/python3
"""Make a ggml Whisper model file from OpenAI's published checkpoints on the model hub.

Test support only: the catalogue's own ggml files are not served to the test machines, so the
tests make the same files from openai/whisper-<shape> (safetensors, at a pinned revision, every
file checked against its SHA-256). The file has the layout whisper.cpp's loader reads: magic,
hyper-parameters, mel filters, vocabulary, then the tensors; f16, or q8_0 / q5_0 quantised from
the f16 values the way whisper-quantize does it.

The mel filters are whisper.cpp's own, copied from its test model; the tensor list, types and
quantisers are the oracle generator's (make_ggml_whisper.py in the oracle fixture folder).

Usage:
  whisper_hub_to_ggml.py --shape tiny --type q8_0 --oracle-dir DIR --downloads DIR -o OUT
"""

import argparse
import json
import os
import struct
import sys

import numpy as np

from hub_fetch import fetch

# Pinned revisions of the hub repositories and the SHA-256 of every file read from them.
CHECKPOINTS = {
    "tiny": ("openai/whisper-tiny", "169d4a4341b33bc18d8881c4b69c2e104e1cc0af", {
        "config.json": "ffdccec4f3211f4c63310f2b7098f309fe70f3952cedc5e4d11e43f5b2379b98",
        "vocab.json": "8f680bba319e01a653d2e8a5dbc17a9157179e0576e6ce74ce0c06356c6e24f9",
        "model.safetensors": "7ebd0e69e78190ffe1438491fa05cc1f5c1aa3a4c4db3bc1723adbb551ea2395",
    }),
    "base": ("openai/whisper-base", "e37978b90ca9030d5170a5c07aadb050351a65bb", {
        "config.json": "a153c53883a6799b6f056b4a8d1a515c9926d03994682ba88a7616618d7da0c1",
        "vocab.json": "8f680bba319e01a653d2e8a5dbc17a9157179e0576e6ce74ce0c06356c6e24f9",
        "model.safetensors": "07cadb9f25677c8d50df603e66a98fbd842cce45047139baeb16e6219a1e807b",
    }),
    "small": ("openai/whisper-small", "973afd24965f72e36ca33b3055d56a652f456b4d", {
        "config.json": "e6a2b489da1b5aed65a8eb8d1e7466fa867ad5643a8bc138ba708bd56b2875c4",
        "vocab.json": "8f680bba319e01a653d2e8a5dbc17a9157179e0576e6ce74ce0c06356c6e24f9",
        "model.safetensors": "1d7734884874f1a1513ed9aa760a4f8e97aaa02fd6d93a3a85d27b2ae9ca596b",
    }),
}

# Hub parameter names -> ggml names, the mapping whisper.cpp's converter for these checkpoints uses.
LAYER_PARTS = [
    ("self_attn.q_proj", "attn.query"), ("self_attn.k_proj", "attn.key"),
    ("self_attn.v_proj", "attn.value"), ("self_attn.out_proj", "attn.out"),
    ("self_attn_layer_norm", "attn_ln"),
    ("encoder_attn.q_proj", "cross_attn.query"), ("encoder_attn.k_proj", "cross_attn.key"),
    ("encoder_attn.v_proj", "cross_attn.value"), ("encoder_attn.out_proj", "cross_attn.out"),
    ("encoder_attn_layer_norm", "cross_attn_ln"),
    ("fc1", "mlp.0"), ("fc2", "mlp.2"), ("final_layer_norm", "mlp_ln"),
]
WHOLE_NAMES = {
    "encoder.embed_positions.weight": "encoder.positional_embedding",
    "encoder.layer_norm.weight": "encoder.ln_post.weight",
    "encoder.layer_norm.bias": "encoder.ln_post.bias",
    "decoder.embed_positions.weight": "decoder.positional_embedding",
    "decoder.embed_tokens.weight": "decoder.token_embedding.weight",
    "decoder.layer_norm.weight": "decoder.ln.weight",
    "decoder.layer_norm.bias": "decoder.ln.bias",
}


def ggml_name(hub_name):
    name = hub_name.removeprefix("model.")
    if name in WHOLE_NAMES:
        return WHOLE_NAMES[name]
    if ".layers." in name:
        side, rest = name.split(".layers.", 1)
        index, part = rest.split(".", 1)
        for theirs, ours in LAYER_PARTS:
            if part.startswith(theirs + "."):
                return "%s.blocks.%s.%s%s" % (side, index, ours, part[len(theirs):])
    return name  # encoder.conv1.weight and the like keep their names


def read_safetensors(path):
    """name -> float32 array, for a file of f32, f16 or bf16 tensors."""
    with open(path, "rb") as f:
        (header_size,) = struct.unpack("<Q", f.read(8))
        header = json.loads(f.read(header_size))
    data = np.memmap(path, dtype=np.uint8, mode="r", offset=8 + header_size)
    tensors = {}
    for name, info in header.items():
        if name == "__metadata__":
            continue
        begin, end = info["data_offsets"]
        raw = data[begin:end]
        kind = info["dtype"]
        if kind == "F32":
            values = raw.view("<f4")
        elif kind == "F16":
            values = raw.view("<f2").astype(np.float32)
        elif kind == "BF16":
            values = (raw.view("<u2").astype(np.uint32) << 16).view(np.float32)
        else:
            sys.exit("%s holds %s tensors, which this converter does not read." % (path, kind))
        tensors[name] = np.asarray(values, dtype=np.float32).reshape(info["shape"])
    return tensors


def gpt2_byte_decoder():
    """The inverse of the byte-to-character table GPT-2's tokenizer files are written in."""
    printable = (list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1))
                 + list(range(ord("®"), ord("ÿ") + 1)))
    chars = printable[:]
    extra = 0
    for byte in range(256):
        if byte not in printable:
            printable.append(byte)
            chars.append(256 + extra)
            extra += 1
    return {chr(c): b for b, c in zip(printable, chars)}


def vocabulary(vocab_path):
    with open(vocab_path, encoding="utf-8") as f:
        ids = json.load(f)
    decoder = gpt2_byte_decoder()
    return [bytes(decoder[c] for c in text) for text, _ in sorted(ids.items(), key=lambda t: t[1])]


def hparams(config):
    return dict(n_vocab=config["vocab_size"], n_audio_ctx=config["max_source_positions"],
                n_audio_state=config["d_model"], n_audio_head=config["encoder_attention_heads"],
                n_audio_layer=config["encoder_layers"], n_text_ctx=config["max_target_positions"],
                n_text_state=config["d_model"], n_text_head=config["decoder_attention_heads"],
                n_text_layer=config["decoder_layers"], n_mels=config["num_mel_bins"])


def mel_filter_bytes(oracle, hp):
    """whisper.cpp's mel filters, as its test model of the same size stores them."""
    source = os.path.join(oracle.__file__.rsplit("/", 1)[0], "whisper-src", "models",
                          "for-tests-ggml-tiny.bin")
    with open(source, "rb") as f:
        _, filters, _, _, (n_mel, _) = oracle.read_header(f.read())
    if n_mel != hp["n_mels"]:
        sys.exit("%s has %d mel filters, the model wants %d." % (source, n_mel, hp["n_mels"]))
    return filters


def write_model(out, shape, type_name, oracle, downloads):
    repo, revision, files = CHECKPOINTS[shape]
    paths = {name: fetch(repo, revision, name, sha, downloads) for name, sha in files.items()}
    with open(paths["config.json"], encoding="utf-8") as f:
        hp = hparams(json.load(f))
    ftype_id, wtype = oracle.FTYPES[type_name]
    quantised = wtype not in (oracle.T_F32, oracle.T_F16)
    hp["ftype"] = ftype_id + (oracle.GGML_QNT_VERSION * oracle.GGML_QNT_VERSION_FACTOR
                              if quantised else 0)
    tensors = {ggml_name(k): v for k, v in read_safetensors(paths["model.safetensors"]).items()}
    tokens = vocabulary(paths["vocab.json"])
    partial = "%s.%d.partial" % (out, os.getpid())
    with open(partial, "wb") as f:
        f.write(struct.pack("<I", oracle.GGML_FILE_MAGIC))
        f.write(struct.pack("<11i", *[hp[k] for k in oracle.HPARAM_KEYS]))
        f.write(mel_filter_bytes(oracle, hp))
        f.write(struct.pack("<i", len(tokens)))
        for token in tokens:
            f.write(struct.pack("<I", len(token)))
            f.write(token)
        for name, ne, kind in oracle.tensor_list(hp):
            if name not in tensors:
                sys.exit("%s at %s has no tensor for %s." % (repo, revision, name))
            data = np.ascontiguousarray(tensors[name].reshape(tuple(reversed(ne))))
            ttype = oracle.tensor_type(kind, type_name)
            raw = oracle.encode(data, ttype)
            encoded = name.encode()
            f.write(struct.pack("<3i", len(ne), len(encoded), ttype))
            f.write(struct.pack("<%di" % len(ne), *ne))
            f.write(encoded)
            f.write(raw)
    os.replace(partial, out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--shape", choices=sorted(CHECKPOINTS), required=True)
    parser.add_argument("--type", choices=["f16", "q8_0", "q5_0"], default="f16")
    parser.add_argument("--oracle-dir", required=True,
                        help="the oracle fixture folder, with make_ggml_whisper.py and whisper-src/")
    parser.add_argument("--downloads", required=True, help="folder that keeps the hub's files")
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()
    sys.path.insert(0, args.oracle_dir)
    import make_ggml_whisper as oracle
    write_model(args.output, args.shape, args.type, oracle, args.downloads)


if __name__ == "__main__":
    main()
