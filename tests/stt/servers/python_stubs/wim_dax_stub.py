"""What the stand-in model libraries share: a log of their calls and a scripted answer."""
import json
import os


def record(call, **fields):
    path = os.environ.get("WIM_DAX_STUB_LOG")
    if path:
        with open(path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"call": call, **fields}, default=str) + "\n")


def scripted_output():
    path = os.environ.get("WIM_DAX_STUB_OUTPUT")
    if not path or not os.path.exists(path):
        return "stub text"
    with open(path, encoding="utf-8") as answer:
        value = json.load(answer)
    if isinstance(value, dict) and "__raise__" in value:
        raise RuntimeError(value["__raise__"])
    return value
