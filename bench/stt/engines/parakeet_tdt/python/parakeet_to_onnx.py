"""Exports NVIDIA's Parakeet TDT checkpoint from the reference implementation (transformers'
ParakeetForTDT) to ONNX with torch's exporter, then quantises it with ONNX Runtime's dynamic int8
quantisation: the form other dictation programs ship the model in. Three networks, as those
programs split them: the encoder (with its projection into the joint space), the prediction
network's step (token and LSTM state in, its output and new state out) and the joint network.
Beside them, what running them needs without torch: the mel filters and the tokenizer's pieces.

    python parakeet_to_onnx.py export --checkpoint DIR -o DIR
    python parakeet_to_onnx.py quantize -o DIR

Two steps in two processes: quantising the 2.4 GB encoder takes about 8 GB at its peak, which
must not come on top of the checkpoint held by torch. The folder ends with encoder.int8.onnx,
decoder.int8.onnx, joint.int8.onnx, mel_filters.npy and pieces.json; the float32 exports are
removed once quantised.
"""

import argparse
import json
import os
import shutil

import numpy as np
import torch

OPSET = 18
NETWORKS = ("encoder", "decoder", "joint")


class Encoder(torch.nn.Module):
    def __init__(self, model):
        super().__init__()
        self.model = model

    def forward(self, input_features, attention_mask):
        encoded = self.model.get_audio_features(input_features=input_features,
                                                attention_mask=attention_mask)
        return encoded.pooler_output, encoded.attention_mask.sum(-1)


class DecoderStep(torch.nn.Module):
    def __init__(self, model):
        super().__init__()
        self.decoder = model.decoder

    def forward(self, token, hidden, cell):
        embedded = self.decoder.embedding(token)
        output, (hidden, cell) = self.decoder.lstm(embedded, (hidden, cell))
        return self.decoder.decoder_projector(output), hidden, cell


class Joint(torch.nn.Module):
    def __init__(self, model):
        super().__init__()
        self.joint = model.joint

    def forward(self, encoder_frame, decoder_output):
        return self.joint(decoder_output, encoder_frame)


def export(module, inputs, names, outputs, dynamic, path):
    torch.onnx.export(module, inputs, path, input_names=names, output_names=outputs,
                      dynamic_shapes=dynamic, opset_version=OPSET, dynamo=True,
                      external_data=True)


def export_lstm(module, inputs, names, outputs, path):
    """torch's export-based exporter gives an LSTM that ignores the state it is given; its
    TorchScript exporter keeps it."""
    torch.onnx.export(module, inputs, path, input_names=names, output_names=outputs,
                      opset_version=OPSET, dynamo=False)


def export_all(checkpoint, output):
    from transformers import AutoProcessor, ParakeetForTDT

    torch.set_num_threads(4)
    processor = AutoProcessor.from_pretrained(checkpoint)
    model = ParakeetForTDT.from_pretrained(checkpoint, dtype=torch.float32).eval()
    config = model.config
    float_dir = os.path.join(output, "float32")
    os.makedirs(float_dir, exist_ok=True)

    inputs = processor(np.zeros(16000 * 5, dtype=np.float32), sampling_rate=16000,
                       return_tensors="pt")
    time = torch.export.Dim("frames", min=16, max=60000)
    layers, width = config.num_decoder_layers, config.decoder_hidden_size
    state = torch.zeros(layers, 1, width)
    with torch.inference_mode():
        export(Encoder(model).eval(), (inputs["input_features"], inputs["attention_mask"]),
               ["input_features", "attention_mask"], ["encoded", "lengths"],
               ({1: time}, {1: time}), os.path.join(float_dir, "encoder.onnx"))
        export_lstm(DecoderStep(model).eval(),
                    (torch.tensor([[config.blank_token_id]]), state, state),
                    ["token", "hidden", "cell"], ["output", "hidden_out", "cell_out"],
                    os.path.join(float_dir, "decoder.onnx"))
        export(Joint(model).eval(), (torch.zeros(1, 1, width), torch.zeros(1, 1, width)),
               ["encoder_frame", "decoder_output"], ["logits"], None,
               os.path.join(float_dir, "joint.onnx"))

    np.save(os.path.join(output, "mel_filters.npy"),
            processor.feature_extractor.mel_filters.numpy())
    pieces = [""] * config.vocab_size
    for piece, index in processor.tokenizer.get_vocab().items():
        if index < len(pieces):
            pieces[index] = piece
    with open(os.path.join(output, "pieces.json"), "w", encoding="utf-8") as out:
        json.dump({"pieces": pieces, "blank": config.blank_token_id,
                   "durations": list(config.durations), "layers": layers, "width": width}, out)


def quantize_all(output):
    from onnxruntime.quantization import QuantType, quantize_dynamic

    float_dir = os.path.join(output, "float32")
    for name in NETWORKS:
        quantize_dynamic(os.path.join(float_dir, name + ".onnx"),
                         os.path.join(output, name + ".int8.onnx"), weight_type=QuantType.QInt8)
    shutil.rmtree(float_dir)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=["export", "quantize"])
    parser.add_argument("--checkpoint")
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()
    if args.step == "export":
        export_all(args.checkpoint, args.output)
    else:
        quantize_all(args.output)


if __name__ == "__main__":
    main()
