"""Make a CTranslate2 Whisper model (the folder faster-whisper loads) from OpenAI's checkpoints
on the model hub, without torch: the weights go into ctranslate2's own WhisperSpec the way its
transformers converter maps them, and the filled model description quantises and saves itself.

Runs in the faster-whisper virtual environment; reads the same pinned checkpoints as the ggml
converter in tests/support/, and keeps the hub's files in the same download folder.

    whisper_hub_to_ct2.py --shape base --quantization int8 --downloads DIR -o OUT_DIR
"""

import argparse
import json
import os
import shutil
import sys

import numpy as np
from ctranslate2.specs import common_spec, whisper_spec

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "../../../../../tests/support"))
import whisper_hub_to_ggml as hub  # noqa: E402

# The files faster-whisper reads beside the model, and the generation settings, per checkpoint.
EXTRA_FILES = {
    "base": {
        "tokenizer.json": "27fc476bfe7f17299480be2273fc0608e4d5a99aba2ab5dec5374b4482d1a566",
        "preprocessor_config.json":
            "9b5cd03a36fbb8a627c64d98a5b5b126ead95a77720723944487311f0110b666",
        "generation_config.json":
            "444b3f636d2fff89dd9ecf549e2a085b61f7ff0fa0246d4628bac6a3b8cc9ba4",
    },
    "small": {
        "tokenizer.json": "27fc476bfe7f17299480be2273fc0608e4d5a99aba2ab5dec5374b4482d1a566",
        "preprocessor_config.json":
            "9b5cd03a36fbb8a627c64d98a5b5b126ead95a77720723944487311f0110b666",
        "generation_config.json":
            "71565b8ef50d0bf7a1193ed4bbed195b94e70c18894d81bba2f1233dcec3ab53",
    },
}


class Weights:
    def __init__(self, tensors):
        self.tensors = tensors

    def __call__(self, name):
        # A copy: ctranslate2 quantises the weights in place, and the file's tensors are read-only views.
        return np.array(self.tensors["model." + name], dtype=np.float32)

    def has(self, name):
        return "model." + name in self.tensors


def set_linear(spec, weights, prefix):
    spec.weight = weights(prefix + ".weight")
    if weights.has(prefix + ".bias"):
        spec.bias = weights(prefix + ".bias")


def set_layer_norm(spec, weights, prefix):
    spec.gamma = weights(prefix + ".weight")
    spec.beta = weights(prefix + ".bias")


def fuse(spec, weights, prefixes):
    """One linear layer of several stacked ones; a missing bias (the key's) is zeros."""
    rows = [weights(p + ".weight") for p in prefixes]
    spec.weight = np.concatenate(rows)
    spec.bias = np.concatenate([
        weights(p + ".bias") if weights.has(p + ".bias") else np.zeros(w.shape[0], np.float32)
        for p, w in zip(prefixes, rows)])


def set_attention(spec, weights, prefix, self_attention):
    parts = [prefix + ".q_proj", prefix + ".k_proj", prefix + ".v_proj"]
    if self_attention:
        fuse(spec.linear[0], weights, parts)
    else:
        fuse(spec.linear[0], weights, parts[:1])
        fuse(spec.linear[1], weights, parts[1:])
    set_linear(spec.linear[-1], weights, prefix + ".out_proj")


def set_layer(spec, weights, prefix, cross_attention):
    set_attention(spec.self_attention, weights, prefix + ".self_attn", True)
    set_layer_norm(spec.self_attention.layer_norm, weights, prefix + ".self_attn_layer_norm")
    if cross_attention:
        set_attention(spec.attention, weights, prefix + ".encoder_attn", False)
        set_layer_norm(spec.attention.layer_norm, weights, prefix + ".encoder_attn_layer_norm")
    set_linear(spec.ffn.linear_0, weights, prefix + ".fc1")
    set_linear(spec.ffn.linear_1, weights, prefix + ".fc2")
    set_layer_norm(spec.ffn.layer_norm, weights, prefix + ".final_layer_norm")


def model_spec(config, weights):
    spec = whisper_spec.WhisperSpec(config["encoder_layers"], config["encoder_attention_heads"],
                                    config["decoder_layers"], config["decoder_attention_heads"])
    encoder, decoder = spec.encoder, spec.decoder
    for conv in ("conv1", "conv2"):
        set_linear(getattr(encoder, conv), weights, "encoder." + conv)
    for side, part in (("encoder", encoder), ("decoder", decoder)):
        part.position_encodings.encodings = weights(side + ".embed_positions.weight")
        set_layer_norm(part.layer_norm, weights, side + ".layer_norm")
        for i, layer in enumerate(part.layer):
            set_layer(layer, weights, "%s.layers.%d" % (side, i), side == "decoder")
    decoder.embeddings.weight = weights("decoder.embed_tokens.weight")
    decoder.projection.weight = weights("decoder.embed_tokens.weight")  # tied, as in the hub model
    return spec


def vocabulary(tokenizer):
    ids = dict(tokenizer["model"]["vocab"])
    ids.update({t["content"]: t["id"] for t in tokenizer["added_tokens"]})
    return [token for token, _ in sorted(ids.items(), key=lambda item: item[1])]


def set_config(spec, generation):
    spec.config.suppress_ids = generation["suppress_tokens"]
    spec.config.suppress_ids_begin = generation["begin_suppress_tokens"]
    spec.config.alignment_heads = generation["alignment_heads"]
    spec.config.lang_ids = sorted(generation["lang_to_id"].values())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--shape", choices=sorted(EXTRA_FILES), required=True)
    parser.add_argument("--quantization", default="int8")
    parser.add_argument("--downloads", required=True)
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()

    repo, revision, files = hub.CHECKPOINTS[args.shape]
    files = dict(files, **EXTRA_FILES[args.shape])
    paths = {name: hub.fetch(repo, revision, name, sha, args.downloads)
             for name, sha in files.items()}

    def read(name):
        with open(paths[name], encoding="utf-8") as f:
            return json.load(f)

    spec = model_spec(read("config.json"), Weights(hub.read_safetensors(paths["model.safetensors"])))
    set_config(spec, read("generation_config.json"))
    spec.config.add_attribute("loader", "WhisperLoader")
    spec.register_vocabulary(vocabulary(read("tokenizer.json")))
    spec.validate()
    spec.optimize(quantization=args.quantization)

    partial = "%s.%d.partial" % (args.output, os.getpid())
    shutil.rmtree(partial, ignore_errors=True)
    os.makedirs(partial)
    spec.save(partial)
    for name in ("tokenizer.json", "preprocessor_config.json"):
        shutil.copy(paths[name], os.path.join(partial, name))
    shutil.rmtree(args.output, ignore_errors=True)
    os.replace(partial, args.output)


if __name__ == "__main__":
    main()
