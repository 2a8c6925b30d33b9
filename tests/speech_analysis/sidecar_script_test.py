"""The speech-analysis script under Debian's python3: the real program on real WAV files with a
fake diarization program, and its helpers with stand-in model packages on the path."""
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(os.environ["WIM_DAX_SIDECAR_SCRIPT"])
STUBS = Path(__file__).resolve().parent / "script_stubs"


def load_script():
    sys.path.insert(0, str(STUBS))
    spec = importlib.util.spec_from_file_location("speech_analysis_sidecar", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


sidecar = load_script()


def make_wav(path, rate):
    """Speech from espeak-ng resampled by sox when both exist, else a tone written here."""
    if shutil.which("espeak-ng") and shutil.which("sox"):
        raw = str(path) + ".raw.wav"
        subprocess.run(["espeak-ng", "-w", raw, "hello there"], check=True)
        subprocess.run(["sox", raw, "-r", str(rate), "-c", "1", "-b", "16", str(path)],
                       check=True)
        os.remove(raw)
        return
    import numpy
    import soundfile

    soundfile.write(str(path), numpy.zeros(rate // 2, dtype="float32"), rate)


class Run:
    def __init__(self, test):
        self.dir = Path(tempfile.mkdtemp())
        test.addCleanup(shutil.rmtree, self.dir, True)
        self.env = {"PATH": "/usr/bin:/bin", "HOME": str(self.dir), "XDG_DATA_HOME":
                    str(self.dir / "data")}
        self.wav = self.dir / "speech.wav"
        make_wav(self.wav, 16000)

    def fake_tessaly(self, body):
        program = self.dir / "tessaly"
        program.write_text("#!/bin/sh\necho \"$@\" > \"$0.args\"\n" + body)
        program.chmod(0o755)
        self.env["WIM_DAX_TESSALY_BIN"] = str(program)
        self.env["WIM_DAX_TESSALY_MODEL_DIR"] = str(self.dir / "models")
        return program

    def __call__(self, asr="current_dictation_engine", diar="no_speaker_labels",
                 emotion="no_emotion", wav=None):
        return subprocess.run(
            ["/usr/bin/python3", str(SCRIPT), "--audio", str(wav or self.wav), "--asr-model", asr,
             "--diarization-model", diar, "--emotion-model", emotion],
            capture_output=True, text=True, env=self.env, timeout=120)


def error_of(done):
    return json.loads(done.stderr.strip().splitlines()[-1])["error"]


class RealScript(unittest.TestCase):
    def test_built_in_ids_print_an_empty_result(self):
        done = Run(self)()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.count("\n"), 1)
        self.assertEqual(json.loads(done.stdout), {
            "ok": True, "text": "", "segments": [], "speaker_turns": [], "emotion": None,
            "device": "cpu"})

    def test_other_sample_rates_fail_before_any_model(self):
        run = Run(self)
        wav = run.dir / "cd.wav"
        make_wav(wav, 44100)
        done = run(asr="granite-speech-4-1-2b", diar="pyannote-3-1", wav=wav)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, "")
        self.assertEqual(error_of(done), "Expected a 16 kHz WAV from Wim Dax, got 44100 Hz")

    def test_tessaly_rows_become_turns_in_milliseconds(self):
        run = Run(self)
        program = run.fake_tessaly(
            "echo '[{\"speaker\": 0, \"start\": 0.25, \"end\": 1.5},"
            " {\"speaker\": \"B\", \"start\": 1.5, \"end\": 2.0004}]'\n")
        done = run(diar="onnx-tessaly-diarization")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(json.loads(done.stdout)["speaker_turns"], [
            {"speaker_id": "0", "start_ms": 250, "end_ms": 1500, "confidence": None,
             "source_model_id": "onnx-tessaly-diarization"},
            {"speaker_id": "B", "start_ms": 1500, "end_ms": 2000, "confidence": None,
             "source_model_id": "onnx-tessaly-diarization"}])
        self.assertEqual(Path(str(program) + ".args").read_text().split(), [
            "diarize", str(run.wav), "--model-dir", str(run.dir / "models"), "--format", "json",
            "--max-speakers", "20"])

    def test_tessaly_failures_have_their_texts(self):
        cases = [
            ("echo 'no models here' >&2; exit 1\n", "tessaly ONNX diarization failed: no models here"),
            ("echo 'only stdout'; exit 1\n", "tessaly ONNX diarization failed: only stdout"),
            ("echo 'not json'\n", "tessaly ONNX diarization returned invalid JSON: Expecting value"),
        ]
        for body, error in cases:
            with self.subTest(error=error):
                run = Run(self)
                run.fake_tessaly(body)
                done = run(diar="onnx-tessaly-diarization")
                self.assertEqual(done.returncode, 1)
                self.assertTrue(error_of(done).startswith(error), error_of(done))

    def test_unknown_emotion_model_fails(self):
        done = Run(self)(emotion="emotion-of-the-future")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(error_of(done), "Unknown emotion model 'emotion-of-the-future'")


class Helpers(unittest.TestCase):
    def test_normalize_text(self):
        cases = [
            (None, ""),
            ("  plain  ", "plain"),
            ("<|channel|>analysis thinking<|channel|>final  The answer ", "The answer"),
            ("a<|channel|>thought b<|channel|>thought c", "c"),
            ({"content": " from content "}, "from content"),
            ({"answer": None, "text": "text first"}, "text first"),
            ({"a": "one", "b": ["two", "three"]}, "one two three"),
            (["x", {"response": "y"}, None], "x y"),
            ("line one\nline two", "line one line two"),
            (42, "42"),
        ]
        for value, expected in cases:
            with self.subTest(value=value):
                self.assertEqual(sidecar.normalize_text(value), expected)

    def test_clean_emotion_label(self):
        cases = [(" happy ", "happy"), ("", "unknown"), ("<unk>", "unknown"), (None, "unknown"),
                 ("开心/happy", "happy"), ("中立/ neutral ", "neutral"), ("生气/", "unknown")]
        for label, expected in cases:
            with self.subTest(label=label):
                self.assertEqual(sidecar.clean_emotion_label(label), expected)

    def test_coerce_segment_and_speaker_turn(self):
        self.assertEqual(sidecar.coerce_segment({"start_time": 1.2345, "end": 2, "text": " hi\n"}),
                         {"start_ms": 1234, "end_ms": 2000, "text": "hi"})
        self.assertEqual(sidecar.coerce_segment({"start": 3.0, "text": "x"}),
                         {"start_ms": 3000, "end_ms": 3000, "text": "x"})
        self.assertEqual(sidecar.coerce_segment({"start": -1, "end": -2, "text": "y"}),
                         {"start_ms": 0, "end_ms": 0, "text": "y"})
        self.assertIsNone(sidecar.coerce_segment({"start": 0, "end": 1, "text": "  "}))
        self.assertEqual(sidecar.coerce_speaker_turn({"start": 0.5, "end_time": 1.0}, "m"), {
            "speaker_id": "SPEAKER_00", "start_ms": 500, "end_ms": 1000, "confidence": None,
            "source_model_id": "m"})
        self.assertEqual(
            sidecar.coerce_speaker_turn({"speaker_id": 2, "start": 0, "end": 1,
                                         "confidence": 0.5}, "m")["speaker_id"], "2")
        self.assertIsNone(sidecar.coerce_speaker_turn({"start": 1.0, "end": 1.0}, "m"))
        self.assertEqual(sidecar.to_ms(0.0025), 2)  # halves go to the even neighbour

    def test_jit_guard_disables_script_once(self):
        torch = sidecar.import_torch()
        with self.assertRaises(RuntimeError) as raised:
            torch.jit.script(lambda x: x)
        self.assertEqual(str(raised.exception), sidecar.JIT_DISABLED)
        self.assertIn("CVE-2025-3000", sidecar.JIT_DISABLED)
        guard = torch.jit.script
        self.assertTrue(guard._wim_dax_script_disabled)
        sidecar.import_torch()
        self.assertIs(torch.jit.script, guard)

    def test_lightning_guard(self):
        sidecar.guard_lightning_checkpoints()
        import lightning.pytorch.core.saving as saving

        self.assertTrue(saving._load_state._wim_dax_checkpoint_guarded)
        trusted = {"hyper_parameters": {"_instantiator": "lightning.pytorch.cli.instantiate_module"}}
        self.assertEqual(saving._load_state(object, trusted), "loaded")
        untrusted = {"hparams": {"_instantiator": "os.system"}}
        with self.assertRaises(RuntimeError) as raised:
            saving._load_state(object, untrusted)
        self.assertEqual(str(raised.exception),
                         "Blocked untrusted Lightning checkpoint instantiator 'os.system'")
        with self.assertRaises(RuntimeError) as raised:
            saving._load_state(object, {}, _instantiator="evil.make")
        self.assertEqual(str(raised.exception),
                         "Blocked untrusted explicit Lightning checkpoint instantiator 'evil.make'")
        self.assertEqual(saving.loaded, [trusted])

    def test_emotion_scores(self):
        import funasr

        funasr.RESULT = [{"labels": ["<unk>", "<unk>"], "scores": [0.6, 0.4]}]
        with self.assertRaises(sidecar.SidecarFailure) as raised:
            sidecar.classify_emotion("x.wav", "emotion2vec-plus-large")
        self.assertEqual(str(raised.exception),
                         "Emotion model 'emotion2vec-plus-large' produced no usable scores")
        funasr.RESULT = [{"labels": ["开心/happy", "<unk>", "难过/sad", "中立/neutral"],
                          "scores": [0.3, 0.5, 0.3, 0.1]}]
        result = sidecar.classify_emotion("x.wav", "emotion2vec-plus-large")
        self.assertEqual(result["top_label"], "happy")
        self.assertEqual([s["label"] for s in result["scores"]], ["happy", "sad", "neutral"])
        funasr.RESULT = []
        with self.assertRaises(sidecar.SidecarFailure) as raised:
            sidecar.classify_emotion("x.wav", "emotion2vec-plus-large")
        self.assertEqual(str(raised.exception),
                         "Emotion model 'emotion2vec-plus-large' returned no result")

    def test_pyannote_needs_a_token(self):
        saved = {k: os.environ.pop(k, None) for k in ("HF_TOKEN", "HUGGINGFACE_HUB_TOKEN", "PATH")}
        os.environ["PATH"] = "/nonexistent"
        try:
            with self.assertRaises(sidecar.SidecarFailure) as raised:
                sidecar.diarize_pyannote("x.wav", "pyannote-community-1", "cpu")
        finally:
            for key, value in saved.items():
                if value is not None:
                    os.environ[key] = value
        self.assertEqual(str(raised.exception),
                         "pyannote-community-1 requires Hugging Face authentication")

    def test_pyannote_3_1_local_config_points_at_its_subfolders(self):
        folder = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, folder, True)
        (folder / "config.yaml").write_text(
            "pipeline:\n  params:\n    segmentation: pyannote/segmentation-3.0\n"
            "    embedding: pyannote/wespeaker-voxceleb-resnet34-LM\n")
        self.assertIsNone(sidecar.local_pyannote_3_1_config(folder))
        for part in ("segmentation", "embedding"):
            (folder / part).mkdir()
            (folder / part / "config.yaml").write_text("{}")
            (folder / part / "pytorch_model.bin").write_bytes(b"x")
        runtime = sidecar.local_pyannote_3_1_config(folder)
        config = (runtime / "config.yaml").read_text()
        self.assertEqual(runtime, folder / ".wim-dax-runtime")
        self.assertIn("segmentation: " + json.dumps(str(folder / "segmentation")), config)
        self.assertIn("embedding: " + json.dumps(str(folder / "embedding")), config)
        self.assertNotIn("pyannote/", config)

    def test_sortformer_drops_turns_without_length(self):
        import mlx_audio.vad as vad

        vad.SEGMENTS = [{"speaker": 1, "start": 0.0, "end": 1.0},
                        {"speaker": 2, "start": 1.0, "end": 1.0},
                        {"speaker_id": "s3", "start_time": 2.0, "end_time": 2.5, "confidence": 0.9}]
        turns = sidecar.diarize_mlx_sortformer("x.wav", "mlx-sortformer-4spk-v1")
        self.assertEqual([(t["speaker_id"], t["start_ms"], t["end_ms"]) for t in turns],
                         [("1", 0, 1000), ("s3", 2000, 2500)])
        self.assertEqual(turns[1]["confidence"], 0.9)


if __name__ == "__main__":
    unittest.main()
