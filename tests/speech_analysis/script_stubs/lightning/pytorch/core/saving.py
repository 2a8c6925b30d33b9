# Stand-in for Lightning's checkpoint loading: records what reached the real loader.
_HPARAMS_KEY = "hyper_parameters"
_PAST_HPARAMS_KEYS = ("hparams", "module_arguments")
loaded = []


def _load_state(cls, checkpoint, strict=None, _instantiator=None, **kwargs):
    loaded.append(checkpoint)
    return "loaded"
