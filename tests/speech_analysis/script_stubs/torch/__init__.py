# Stand-in for the tensor package: only what the analysis script touches.
import types


def _script(fn=None, *args, **kwargs):
    return fn


jit = types.SimpleNamespace(script=_script)
cuda = types.SimpleNamespace(is_available=lambda: False)
backends = types.SimpleNamespace(mps=types.SimpleNamespace(is_available=lambda: False))
