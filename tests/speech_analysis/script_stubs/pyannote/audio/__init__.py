# Stand-in for pyannote: loading a pipeline records where it came from.
loaded = []


class Pipeline:
    @staticmethod
    def from_pretrained(source, token=None):
        loaded.append(source)
        raise RuntimeError("stand-in pipeline")
