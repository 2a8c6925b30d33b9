import wim_dax_stub

print("transformers stub loading")


class _Ids:
    shape = (1, 3)


class _Inputs(dict):
    def to(self, device):
        return self


class AutoProcessor:
    @classmethod
    def from_pretrained(cls, path, **options):
        wim_dax_stub.record("AutoProcessor.from_pretrained", path=path, **options)
        return cls()

    def apply_chat_template(self, messages, **options):
        wim_dax_stub.record("apply_chat_template", messages=messages, **options)
        return _Inputs(input_ids=_Ids())

    def decode(self, tokens, **options):
        return wim_dax_stub.scripted_output()


class AutoModelForImageTextToText:
    device = "cpu"

    @classmethod
    def from_pretrained(cls, path, **options):
        wim_dax_stub.record("AutoModelForImageTextToText.from_pretrained", path=path, **options)
        return cls()

    def generate(self, **options):
        wim_dax_stub.record(
            "generate",
            max_new_tokens=options.get("max_new_tokens"),
            do_sample=options.get("do_sample"),
        )
        return [[1, 2, 3, 4, 5]]


class AutoTokenizer:
    @classmethod
    def from_pretrained(cls, path, **options):
        wim_dax_stub.record("AutoTokenizer.from_pretrained", path=path, **options)
        return cls()


class AutoModel:
    @classmethod
    def from_pretrained(cls, path, **options):
        wim_dax_stub.record("AutoModel.from_pretrained", path=path, **options)
        return cls()

    def to(self, device):
        wim_dax_stub.record("AutoModel.to", device=device)
        return self

    def eval(self):
        return self
