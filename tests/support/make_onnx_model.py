"""Writes a tiny ONNX model described by a JSON file, for tests of code that loads models.

Usage: make_onnx_model.py GRAPH.json OUT.onnx

The description names the graph's inputs, outputs, constant tensors, nodes and metadata:

{
  "opset": 17,
  "inputs":  [{"name": "x", "type": "float", "shape": [1, "T"]}],
  "outputs": [{"name": "y", "type": "float", "shape": [1, "T"]}],
  "initializers": [{"name": "two", "type": "float", "dims": [1], "values": [2.0]}],
  "nodes": [{"op": "Mul", "inputs": ["x", "two"], "outputs": ["y"], "attributes": {}}],
  "metadata": {"vocab_size": "4"}
}

A shape entry is a number (a fixed size) or a text (a named free size). An input or output
with "sequence": true is a sequence of tensors of that type instead of a tensor.
"""

import json
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

TYPES = {
    "float": (TensorProto.FLOAT, np.float32),
    "float16": (TensorProto.FLOAT16, np.float16),
    "double": (TensorProto.DOUBLE, np.float64),
    "int8": (TensorProto.INT8, np.int8),
    "uint8": (TensorProto.UINT8, np.uint8),
    "int32": (TensorProto.INT32, np.int32),
    "int64": (TensorProto.INT64, np.int64),
    "bool": (TensorProto.BOOL, np.bool_),
}


def value_info(spec):
    elem_type = TYPES[spec["type"]][0]
    if spec.get("sequence"):
        return helper.make_tensor_sequence_value_info(spec["name"], elem_type, spec.get("shape"))
    return helper.make_tensor_value_info(spec["name"], elem_type, spec.get("shape"))


def initializer(spec):
    dtype = TYPES[spec["type"]][1]
    values = np.array(spec["values"], dtype=dtype).reshape(spec["dims"])
    return numpy_helper.from_array(values, spec["name"])


def node(spec):
    return helper.make_node(
        spec["op"], spec["inputs"], spec["outputs"], name=spec.get("name", ""),
        **spec.get("attributes", {}))


def main(graph_path, out_path):
    with open(graph_path, encoding="utf-8") as f:
        desc = json.load(f)
    graph = helper.make_graph(
        [node(n) for n in desc.get("nodes", [])],
        desc.get("name", "fixture"),
        [value_info(i) for i in desc["inputs"]],
        [value_info(o) for o in desc["outputs"]],
        [initializer(t) for t in desc.get("initializers", [])])
    model = helper.make_model(
        graph, opset_imports=[helper.make_opsetid("", desc.get("opset", 17))],
        producer_name="wim-dax-tests")
    model.ir_version = 8
    for key, value in desc.get("metadata", {}).items():
        entry = model.metadata_props.add()
        entry.key, entry.value = key, value
    onnx.checker.check_model(model)
    onnx.save(model, out_path)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
