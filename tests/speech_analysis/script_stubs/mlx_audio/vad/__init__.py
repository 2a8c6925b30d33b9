# Stand-in for mlx-audio's diarization models: segments a test sets.
SEGMENTS = []


class _Model:
    def generate(self, path, threshold=None):
        return {"segments": SEGMENTS}


def load(source):
    return _Model()
