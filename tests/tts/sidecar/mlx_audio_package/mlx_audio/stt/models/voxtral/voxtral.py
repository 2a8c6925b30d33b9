# Fixture: the parts of the pinned Voxtral module that the patch rewrites.
from contextlib import contextmanager

generation_stream = object()


@contextmanager
def wired_limit(model, streams=None):
    yield


def _ensure_eos_token_ids_list(tokenizer):
    ids = getattr(tokenizer, "eos_token_ids", [2, 4, 32000])
    return list(ids) if not isinstance(ids, int) else [ids]


class Model:
    @staticmethod
    def post_load_hook(model):
        model._processor.tokenizer.eos_token_ids = getattr(
            model._processor.tokenizer, "eos_token_ids", [2, 4, 32000]
        )
        _ensure_eos_token_ids_list(model._processor.tokenizer)
        return model

    def stop_ids(self):
        with wired_limit(self, [generation_stream]):
            return self._processor.tokenizer.eos_token_ids
