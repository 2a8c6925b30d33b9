import wim_dax_stub


class _Model:
    config = {}


def load(path):
    wim_dax_stub.record("mlx_vlm.load", path=path)
    return _Model(), object()


def generate(model, processor, prompt, audio=None, **options):
    wim_dax_stub.record("mlx_vlm.generate", audio=audio, **options)
    return wim_dax_stub.scripted_output()
