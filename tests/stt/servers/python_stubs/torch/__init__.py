import contextlib

print("torch stub loading")

bfloat16 = "bfloat16"
float32 = "float32"


class cuda:
    @staticmethod
    def is_available():
        return False


class backends:
    class mps:
        @staticmethod
        def is_available():
            return False


def inference_mode():
    return contextlib.nullcontext()
