# Stand-in for FunASR: the labels and scores a test sets are what the model "recognises".
RESULT = [{"labels": ["<unk>"], "scores": [1.0]}]


class AutoModel:
    def __init__(self, **kwargs):
        self.kwargs = kwargs

    def generate(self, path, **kwargs):
        return RESULT
