# Stand-in for df.enhance: "enhancement" halves every sample, so a test can tell it ran.
import array
import wave


class _State:
    def sr(self):
        return 48000


def init_df(log_level=None, log_file=None):
    return object(), _State(), "stub"


def load_audio(path, sr=None):
    with wave.open(path, "rb") as source:
        frames = array.array("h", source.readframes(source.getnframes()))
    return frames, {"sr": sr}


def enhance(model, state, audio):
    return array.array("h", (sample // 2 for sample in audio))


def save_audio(path, audio, sr=None):
    with wave.open(path, "wb") as target:
        target.setnchannels(1)
        target.setsampwidth(2)
        target.setframerate(sr)
        target.writeframes(audio.tobytes())
