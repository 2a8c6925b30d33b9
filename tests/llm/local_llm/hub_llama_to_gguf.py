#!/usr/bin/python3
"""Make a q8_0 GGUF file of a small Llama-layout chat model from its hub safetensors.

Test support only: the refine catalogue's GGUF repositories are not served to the test
machines, so the tests make the file from HuggingFaceTB/SmolLM2-360M-Instruct (at a pinned
revision, every file checked against its SHA-256). The GGUF writer, the tensor names and the
q8_0 quantiser are llama.cpp's own gguf-py, from the pinned llama.cpp source the set-up
unpacks; the steps are those of llama.cpp's converter for this architecture, without its
PyTorch and transformers dependencies: 2-D weights in q8_0, norms in f32, the q and k
projections put back into llama.cpp's rotary layout, the BPE vocabulary with its added tokens
as control tokens.

Usage:
  hub_llama_to_gguf.py --gguf-py DIR --downloads DIR -o OUT.gguf
"""

import argparse
import json
import os
import struct
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from hub_fetch import fetch  # noqa: E402

REPO = "HuggingFaceTB/SmolLM2-360M-Instruct"
REVISION = "a10cc1512eabd3dde888204e902eca88bddb4951"
FILES = {
    "config.json": "224f72354f10d617a359cc82ad15a3c96e866b9b2ffadb81997eeea9e88e22ee",
    "tokenizer.json": "9ca9acddb6525a194ec8ac7a87f24fbba7232a9a15ffa1af0c1224fcd888e47c",
    "tokenizer_config.json": "4ec77d44f62efeb38d7e044a1db318f6a939438425312dfa333b8382dbad98df",
    "special_tokens_map.json": "2b7379f3ae813529281a5c602bc5a11c1d4e0a99107aaa597fe936c1e813ca52",
    "model.safetensors": "e6bffe7435d7ddc10fd3b9a9efd429dafbacb1cb17015fb5562664e7532bf86e",
}
# The name llama.cpp's converter gives this model's pre-tokeniser.
PRE_TOKENIZER = "smollm"


def read_safetensors(path):
    """Every tensor of the file as float32, by name."""
    with open(path, "rb") as f:
        header_size = struct.unpack("<Q", f.read(8))[0]
        header = json.loads(f.read(header_size))
    data = np.memmap(path, dtype=np.uint8, mode="r", offset=8 + header_size)
    tensors = {}
    for name, info in header.items():
        if name == "__metadata__":
            continue
        begin, end = info["data_offsets"]
        raw = data[begin:end]
        if info["dtype"] == "BF16":
            values = (raw.view(np.uint16).astype(np.uint32) << 16).view(np.float32)
        elif info["dtype"] == "F32":
            values = raw.view(np.float32)
        elif info["dtype"] == "F16":
            values = raw.view(np.float16).astype(np.float32)
        else:
            sys.exit("%s has the unsupported type %s." % (name, info["dtype"]))
        tensors[name] = values.reshape(info["shape"])
    return tensors


def unpermute(weights, n_head):
    """From the hub's rotary layout to llama.cpp's, as its converter does."""
    return (weights.reshape(n_head, 2, weights.shape[0] // n_head // 2, *weights.shape[1:])
            .swapaxes(1, 2)
            .reshape(weights.shape))


def add_parameters(writer, gguf, config):
    writer.add_name("SmolLM2 360M Instruct")
    writer.add_block_count(config["num_hidden_layers"])
    writer.add_context_length(config["max_position_embeddings"])
    writer.add_embedding_length(config["hidden_size"])
    writer.add_feed_forward_length(config["intermediate_size"])
    writer.add_head_count(config["num_attention_heads"])
    writer.add_head_count_kv(config["num_key_value_heads"])
    writer.add_rope_freq_base(config["rope_theta"])
    writer.add_layer_norm_rms_eps(config["rms_norm_eps"])
    writer.add_vocab_size(config["vocab_size"])
    writer.add_rope_dimension_count(config["hidden_size"] // config["num_attention_heads"])
    writer.add_file_type(gguf.LlamaFileType.MOSTLY_Q8_0)


def add_vocabulary(writer, gguf, folder, vocab_size):
    with open(folder / "tokenizer.json", encoding="utf-8") as f:
        tokenizer = json.load(f)
    by_id = {index: token for token, index in tokenizer["model"]["vocab"].items()}
    added = {entry["id"]: entry for entry in tokenizer["added_tokens"]}
    tokens, types = [], []
    for index in range(vocab_size):
        if index in added:
            tokens.append(added[index]["content"])
            types.append(gguf.TokenType.CONTROL if added[index]["special"]
                         else gguf.TokenType.USER_DEFINED)
        elif index in by_id:
            tokens.append(by_id[index])
            types.append(gguf.TokenType.NORMAL)
        else:
            tokens.append("[PAD%d]" % index)
            types.append(gguf.TokenType.UNUSED)
    writer.add_tokenizer_model("gpt2")
    writer.add_tokenizer_pre(PRE_TOKENIZER)
    writer.add_token_list(tokens)
    writer.add_token_types(types)
    gguf.SpecialVocab(folder, load_merges=True).add_to_gguf(writer)
    # Llama models with this vocabulary size do not start a prompt with a BOS token.
    writer.add_add_bos_token(False)


def add_tensors(writer, gguf, tensors, config):
    names = gguf.get_tensor_name_map(gguf.MODEL_ARCH.LLAMA, config["num_hidden_layers"])
    n_head, n_head_kv = config["num_attention_heads"], config["num_key_value_heads"]
    for name in sorted(tensors):
        data = tensors[name]
        if name.endswith("q_proj.weight"):
            data = unpermute(data, n_head)
        elif name.endswith("k_proj.weight"):
            data = unpermute(data, n_head_kv)
        new_name = names.get_name(name, try_suffixes=(".weight", ".bias"))
        if new_name is None:
            sys.exit("No GGUF name for the tensor %s." % name)
        if data.ndim == 1:
            writer.add_tensor(new_name, np.ascontiguousarray(data, dtype=np.float32))
            continue
        quantized = gguf.quants.quantize(np.ascontiguousarray(data), gguf.GGMLQuantizationType.Q8_0)
        writer.add_tensor(new_name, quantized, raw_shape=quantized.shape,
                          raw_dtype=gguf.GGMLQuantizationType.Q8_0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gguf-py", required=True, help="llama.cpp's gguf-py folder")
    parser.add_argument("--downloads", required=True)
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()
    sys.path.insert(0, args.gguf_py)
    import gguf

    folder = None
    for filename, sha256 in FILES.items():
        folder = Path(fetch(REPO, REVISION, filename, sha256, args.downloads)).parent
    with open(folder / "config.json", encoding="utf-8") as f:
        config = json.load(f)
    if config["architectures"] != ["LlamaForCausalLM"] or not config["tie_word_embeddings"]:
        sys.exit("%s is not a Llama model with tied embeddings." % REPO)

    writer = gguf.GGUFWriter(args.output, gguf.MODEL_ARCH_NAMES[gguf.MODEL_ARCH.LLAMA])
    add_parameters(writer, gguf, config)
    add_vocabulary(writer, gguf, folder, config["vocab_size"])
    add_tensors(writer, gguf, read_safetensors(folder / "model.safetensors"), config)
    writer.write_header_to_file()
    writer.write_kv_data_to_file()
    writer.write_tensors_to_file()
    writer.close()


if __name__ == "__main__":
    main()
