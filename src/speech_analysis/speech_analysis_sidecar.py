#!/usr/bin/env python3
# Written by Wim Dax; it is rewritten whenever it differs from the copy inside the application.
# One speech analysis of a 16 kHz WAV: transcription, speaker turns and emotion, printed as one
# JSON object. Model packages are imported only by the adapter that needs them.
import argparse
import contextlib
import json
import os
import subprocess
import sys
from pathlib import Path

os.environ.setdefault("PYTORCH_ENABLE_MPS_FALLBACK", "1")
os.environ.setdefault("TOKENIZERS_PARALLELISM", "false")

ASR_REPOS = {
    "granite-speech-4-1-2b": "ibm-granite/granite-speech-4.1-2b",
    "cohere-transcribe-03-2026": "CohereLabs/cohere-transcribe-03-2026",
}
HIGGS_AUDIO_V3_STT_REPOS = {"higgs-audio-v3-stt": "bosonai/higgs-audio-v3-stt"}
GEMMA4_AUDIO_REPOS = {
    "gemma4-e2b-audio": "google/gemma-4-E2B-it",
    "gemma4-e4b-audio": "google/gemma-4-E4B-it",
}
GEMMA4_MLX_AUDIO_REPOS = {"gemma4-e2b-audio-mlx": "mlx-community/gemma-4-e2b-it-4bit"}
MLX_ASR_REPOS = {
    "mlx-qwen3-asr-0.6b": "mlx-community/Qwen3-ASR-0.6B-8bit",
    "mlx-qwen3-asr": "mlx-community/Qwen3-ASR-1.7B-8bit",
    "mlx-qwen3-asr-1.7b": "mlx-community/Qwen3-ASR-1.7B-8bit",
    "mlx-fireredasr2-aed": "mlx-community/FireRedASR2-AED-mlx",
    "mlx-vibevoice-asr-bf16": "mlx-community/VibeVoice-ASR-bf16",
    "mlx-nemotron-asr-streaming-0.6b": "mlx-community/nemotron-3.5-asr-streaming-0.6b",
    "mlx-mega-asr": "mlx-community/Mega-ASR-8bit",
}
MLX_DIARIZATION_REPOS = {
    "mlx-sortformer-4spk-v1": "mlx-community/diar_sortformer_4spk-v1-fp16",
    "mlx-sortformer-4spk-v2-1": "mlx-community/diar_streaming_sortformer_4spk-v2.1-fp16",
}
PYANNOTE_REPOS = {
    "pyannote-community-1": "pyannote/speaker-diarization-community-1",
    "pyannote-3-1": "pyannote/speaker-diarization-3.1",
    "reverb-diarization-v2": "Revai/reverb-diarization-v2",
}
DIARIZEN_ID = "diarizen-wavlm-large-s80-md"
DIARIZEN_REPO = "BUT-FIT/diarizen-wavlm-large-s80-md-v2"
EMOTION_REPOS = {"emotion2vec-plus-large": "emotion2vec/emotion2vec_plus_large"}
TESSALY_ID = "onnx-tessaly-diarization"

TRUSTED_LIGHTNING_INSTANTIATORS = (
    "lightning.pytorch.cli.instantiate_module",
    "pytorch_lightning.cli.instantiate_module",
)
CHANNEL_MARKERS = ("<|channel|>final", "<|channel|>analysis", "<|channel|>thought")
GRANITE_PROMPT = (
    "<|audio|>Transcribe the speech verbatim with proper punctuation and capitalization. "
    "Preserve the product name Wim Dax exactly. If the speaker says one, two, three, four, or "
    "five, write those words instead of digits."
)
GEMMA_INSTRUCTION = (
    "Transcribe the following speech segment in its original language. Only output the "
    "transcription, with no newlines. When transcribing numbers, write digits where appropriate."
)
JIT_DISABLED = (
    "torch.jit.script is disabled in Wim Dax's speech-analysis sidecar because PyTorch has no "
    "patched release for CVE-2025-3000."
)
SAMPLE_RATE = 16000


class SidecarFailure(Exception):
    pass


def fail(message):
    sys.stderr.write(json.dumps({"ok": False, "error": message}, ensure_ascii=False) + "\n")
    sys.stderr.flush()
    sys.exit(1)


def parse_args(argv=None):
    parser = argparse.ArgumentParser(description="Wim Dax speech analysis")
    parser.add_argument("--audio", required=True)
    parser.add_argument("--asr-model", required=True)
    parser.add_argument("--diarization-model", required=True)
    parser.add_argument("--emotion-model", default="no_emotion")
    return parser.parse_args(argv)


# ---- text and records -------------------------------------------------------------------------


def normalize_text(value):
    if value is None:
        return ""
    if isinstance(value, dict):
        for key in ("text", "content", "answer", "response"):
            if key in value:
                return normalize_text(value[key])
        return " ".join(normalize_text(item) for item in value.values()).strip()
    if isinstance(value, (list, tuple)):
        return " ".join(normalize_text(item) for item in value).strip()
    text = str(value).strip()
    for marker in CHANNEL_MARKERS:
        if marker in text:
            text = text.rsplit(marker, 1)[1]
            break
    return text.replace("\n", " ").strip()


def to_ms(seconds):
    return max(0, int(round(float(seconds) * 1000.0)))


def first_present(item, *keys):
    for key in keys:
        if isinstance(item, dict):
            if item.get(key) is not None:
                return item[key]
        elif getattr(item, key, None) is not None:
            return getattr(item, key)
    return None


def segment(start_ms, end_ms, text):
    return {"start_ms": start_ms, "end_ms": end_ms, "text": text}


def speaker_turn(speaker_id, start_ms, end_ms, confidence, source_model_id):
    return {
        "speaker_id": speaker_id,
        "start_ms": start_ms,
        "end_ms": end_ms,
        "confidence": confidence,
        "source_model_id": source_model_id,
    }


def coerce_segment(item):
    start = first_present(item, "start", "start_time")
    start = 0.0 if start is None else float(start)
    end = first_present(item, "end", "end_time")
    end = start if end is None else float(end)
    text = normalize_text(first_present(item, "text"))
    if not text:
        return None
    start_ms = to_ms(start)
    return segment(start_ms, max(start_ms, to_ms(end)), text)


def coerce_speaker_turn(item, source_model_id):
    speaker = first_present(item, "speaker", "speaker_id")
    speaker = "SPEAKER_00" if speaker is None else str(speaker)
    start = first_present(item, "start", "start_time")
    start = 0.0 if start is None else float(start)
    end = first_present(item, "end", "end_time")
    end = start if end is None else float(end)
    start_ms, end_ms = to_ms(start), to_ms(end)
    if end_ms <= start_ms:
        return None
    confidence = first_present(item, "confidence")
    return speaker_turn(
        speaker, start_ms, end_ms, None if confidence is None else float(confidence),
        source_model_id)


def clean_emotion_label(label):
    text = str(label or "").strip()
    if not text or text == "<unk>":
        return "unknown"
    if "/" in text:
        text = text.rsplit("/", 1)[1].strip()
        return text or "unknown"
    return text


# ---- environment ------------------------------------------------------------------------------


def app_support_model_root():
    data_home = os.environ.get("XDG_DATA_HOME") or str(Path.home() / ".local" / "share")
    return Path(data_home) / "com.tavrolin.wimdax" / "models"


def speech_analysis_root():
    root = os.environ.get("WIM_DAX_SPEECH_ANALYSIS_MODEL_ROOT")
    return Path(root) if root else None


def stt_root():
    root = os.environ.get("WIM_DAX_STT_MODEL_ROOT")
    return Path(root) if root else app_support_model_root() / "stt"


def has_files(folder, names):
    return folder.is_dir() and all((folder / name).exists() for name in names)


def mlx_snapshot_ok(folder, model_id=None):
    required = ["config.json"]
    if model_id == "mlx-fireredasr2-aed":
        required = ["cmvn.json", "config.json", "dict.txt", "model.safetensors",
                    "train_bpe1000.model"]
    if not has_files(folder, required):
        return False
    if (folder / "model.safetensors").exists():
        return True
    return (folder / "model.safetensors.index.json").exists() and any(
        folder.glob("model-*.safetensors"))


HIGGS_FILES = [
    "config.json", "generation_config.json", "higgs_audio_collator.py",
    "model.safetensors.index.json", "tokenizer.json", "tokenizer_config.json", "transcribe.py",
    "model-00001-of-00002.safetensors", "model-00002-of-00002.safetensors",
]
LOCAL_FILES = {
    "pyannote-community-1": ["config.yaml"],
    "pyannote-3-1": ["config.yaml"],
    "reverb-diarization-v2": ["config.yaml", "pytorch_model.bin"],
}


def repo_or_local(model_id, repo):
    root = speech_analysis_root()
    if root is not None:
        folder = root / model_id
        if has_files(folder, LOCAL_FILES.get(model_id, [])):
            return str(folder)
    if model_id in MLX_ASR_REPOS:
        folder = stt_root() / "MLX" / repo
        if mlx_snapshot_ok(folder, model_id):
            return str(folder)
    if model_id in GEMMA4_AUDIO_REPOS:
        folder = stt_root() / "Gemma" / repo
        if has_files(folder, ["config.json", "model.safetensors", "processor_config.json",
                              "tokenizer.json"]):
            return str(folder)
    if model_id in HIGGS_AUDIO_V3_STT_REPOS:
        older = (root or app_support_model_root() / "speech-analysis") / model_id
        for folder in (stt_root() / "Higgs" / repo, older):
            if has_files(folder, HIGGS_FILES):
                return str(folder)
    if model_id in GEMMA4_MLX_AUDIO_REPOS:
        folder = stt_root() / "GemmaMLX" / repo
        if mlx_snapshot_ok(folder):
            return str(folder)
    return repo


def hf_token():
    try:
        from huggingface_hub import get_token

        token = get_token()
        if token:
            return token
    except Exception:
        pass
    for name in ("HF_TOKEN", "HUGGINGFACE_HUB_TOKEN"):
        if os.environ.get(name):
            return os.environ[name]
    try:
        done = subprocess.run(["hf", "auth", "token"], capture_output=True, text=True, timeout=10)
        token = done.stdout.strip()
        if done.returncode == 0 and token:
            return token
    except Exception:
        pass
    return None


# ---- hardening --------------------------------------------------------------------------------


def disable_torch_jit_script(torch):
    if getattr(torch.jit.script, "_wim_dax_script_disabled", False):
        return

    def disabled(*_args, **_kwargs):
        raise RuntimeError(JIT_DISABLED)

    disabled._wim_dax_script_disabled = True
    torch.jit.script = disabled


def import_torch():
    import torch

    disable_torch_jit_script(torch)
    return torch


def guard_lightning_checkpoints():
    try:
        import lightning.pytorch.core.saving as saving
    except Exception:
        return
    original = saving._load_state
    if getattr(original, "_wim_dax_checkpoint_guarded", False):
        return
    keys = [getattr(saving, "_HPARAMS_KEY", "hyper_parameters")]
    keys += list(getattr(saving, "_PAST_HPARAMS_KEYS", ()) or ())

    def guarded(cls, checkpoint, strict=None, _instantiator=None, **kwargs):
        if _instantiator is not None and not _is_trusted(_instantiator):
            raise RuntimeError(
                f"Blocked untrusted explicit Lightning checkpoint instantiator "
                f"{_instantiator!r}")
        for key in keys:
            hparams = checkpoint.get(key) if isinstance(checkpoint, dict) else None
            if isinstance(hparams, dict) and "_instantiator" in hparams:
                instantiator = hparams["_instantiator"]
                if not _is_trusted(instantiator):
                    raise RuntimeError(
                        f"Blocked untrusted Lightning checkpoint instantiator {instantiator!r}")
        return original(cls, checkpoint, strict=strict, _instantiator=_instantiator, **kwargs)

    guarded._wim_dax_checkpoint_guarded = True
    saving._load_state = guarded


def _is_trusted(instantiator):
    return isinstance(instantiator, str) and instantiator in TRUSTED_LIGHTNING_INSTANTIATORS


def pick_device():
    try:
        torch = import_torch()
    except Exception:
        return "cpu"
    if torch.cuda.is_available():
        return "cuda"
    mps = getattr(torch.backends, "mps", None)
    if sys.platform == "darwin" and mps is not None and mps.is_available():
        return "mps"
    return "cpu"


def load_mono(path):
    import soundfile

    data, rate = soundfile.read(path, dtype="float32", always_2d=True)
    return data.mean(axis=1), rate


# ---- ASR --------------------------------------------------------------------------------------


def transcribe_whisperx(audio_path, diarization_model, device):
    guard_lightning_checkpoints()
    import whisperx

    cuda = device == "cuda"
    root = speech_analysis_root()
    local = root / "whisper-diarization" if root else None
    model_name = str(local) if local and has_files(local, ["model.bin", "config.json"]) \
        else "large-v3"
    model = whisperx.load_model(model_name, "cuda" if cuda else "cpu",
                                compute_type="float16" if cuda else "int8")
    audio = whisperx.load_audio(audio_path)
    result = model.transcribe(audio, batch_size=8)
    pieces = result.get("segments", [])
    text = normalize_text(" ".join(str(p.get("text", "")) for p in pieces))
    segments = [segment(to_ms(p.get("start", 0)), to_ms(p.get("end", 0)),
                        normalize_text(p.get("text"))) for p in pieces]
    turns = []
    token = hf_token()
    if diarization_model != "no_speaker_labels" and token:
        pipeline = whisperx.DiarizationPipeline(use_auth_token=token, device=device)
        rows = pipeline(audio)
        result = whisperx.assign_word_speakers(rows, result)
        for _, row in rows.iterrows():
            turns.append(speaker_turn(str(row.get("speaker", "SPEAKER_00")), to_ms(row["start"]),
                                      to_ms(row["end"]), None, "whisper-diarization"))
    return text, segments, turns


def transcribe_granite(audio_path, device):
    torch = import_torch()
    import torchaudio
    from transformers import AutoModelForSpeechSeq2Seq, AutoProcessor

    source = repo_or_local("granite-speech-4-1-2b", ASR_REPOS["granite-speech-4-1-2b"])
    processor = AutoProcessor.from_pretrained(source)
    model = AutoModelForSpeechSeq2Seq.from_pretrained(source, torch_dtype=torch.float32).to(device)
    waveform, sample_rate = torchaudio.load(audio_path, normalize=True)
    if sample_rate != SAMPLE_RATE:
        raise SidecarFailure(f"Granite adapter expected 16 kHz audio, got {sample_rate} Hz")
    waveform = waveform.mean(dim=0, keepdim=True)
    chat = [{"role": "user", "content": GRANITE_PROMPT}]
    prompt = processor.tokenizer.apply_chat_template(chat, tokenize=False,
                                                     add_generation_prompt=True)
    inputs = processor(prompt, waveform, return_tensors="pt").to(device)
    output = model.generate(**inputs, max_new_tokens=512, do_sample=False, num_beams=1)
    new_tokens = output[:, inputs["input_ids"].shape[-1]:]
    return normalize_text(processor.tokenizer.batch_decode(new_tokens, skip_special_tokens=True))


def transcribe_cohere(audio_path, device):
    torch = import_torch()
    from transformers import AutoModelForSpeechSeq2Seq, AutoProcessor

    source = repo_or_local("cohere-transcribe-03-2026", ASR_REPOS["cohere-transcribe-03-2026"])
    processor = AutoProcessor.from_pretrained(source, trust_remote_code=True)
    model = AutoModelForSpeechSeq2Seq.from_pretrained(
        source, trust_remote_code=True, torch_dtype=torch.float32).to(device)
    audio, _ = load_mono(audio_path)
    inputs = processor(audio, sampling_rate=SAMPLE_RATE, return_tensors="pt",
                       prompt="<|en|><|pnc|><|noitn|><|notimestamp|><|nodiarize|>").to(device)
    chunk_index = inputs.pop("audio_chunk_index", None)
    output = model.generate(**inputs, max_new_tokens=256)
    texts = processor.batch_decode(output, skip_special_tokens=True,
                                   audio_chunk_index=chunk_index)
    return normalize_text(texts[0] if texts else "")


def transcribe_gemma4_audio(audio_path, model_id):
    import_torch()
    from transformers import AutoModelForMultimodalLM, AutoProcessor

    source = repo_or_local(model_id, GEMMA4_AUDIO_REPOS[model_id])
    processor = AutoProcessor.from_pretrained(source)
    model = AutoModelForMultimodalLM.from_pretrained(source, dtype="auto", device_map="auto")
    messages = [{"role": "user", "content": [{"type": "text", "text": GEMMA_INSTRUCTION},
                                             {"type": "audio", "audio": audio_path}]}]
    options = dict(tokenize=True, return_dict=True, return_tensors="pt",
                   add_generation_prompt=True)
    try:
        inputs = processor.apply_chat_template(messages, enable_thinking=False, **options)
    except TypeError:
        inputs = processor.apply_chat_template(messages, **options)
    inputs = inputs.to(model.device)
    output = model.generate(**inputs, max_new_tokens=512, do_sample=False)
    response = processor.decode(output[0][inputs["input_ids"].shape[-1]:],
                                skip_special_tokens=False)
    parse = getattr(processor, "parse_response", None)
    return normalize_text(parse(response) if parse else response)


def transcribe_gemma4_mlx_audio(audio_path, model_id):
    from mlx_vlm import generate, load
    from mlx_vlm.prompt_utils import apply_chat_template

    source = repo_or_local(model_id, GEMMA4_MLX_AUDIO_REPOS[model_id])
    model, processor = load(source)
    prompt = apply_chat_template(processor, model.config, GEMMA_INSTRUCTION, num_audios=1,
                                 enable_thinking=False)
    result = generate(model, processor, prompt, audio=[audio_path], max_tokens=512,
                      temperature=0.0, enable_thinking=False)
    return normalize_text(getattr(result, "text", result))


def transcribe_higgs_audio_v3_stt(audio_path, model_id, device):
    torch = import_torch()
    import importlib

    from transformers import AutoModel, AutoTokenizer

    source = repo_or_local(model_id, HIGGS_AUDIO_V3_STT_REPOS[model_id])
    audio, _ = load_mono(audio_path)
    accelerated = device in ("cuda", "mps")
    dtype = torch.bfloat16 if accelerated else torch.float32
    tokenizer = AutoTokenizer.from_pretrained(source, trust_remote_code=True)
    model = AutoModel.from_pretrained(source, trust_remote_code=True, attn_implementation="eager",
                                      low_cpu_mem_usage=True, torch_dtype=dtype)
    if accelerated:
        model = model.to(device)
    if getattr(model.generation_config, "generation_kwargs", None) is None:
        model.generation_config.generation_kwargs = {}
    sys.path.insert(0, source)
    transcribe = importlib.import_module("transcribe").transcribe
    return normalize_text(transcribe(model, tokenizer, audio.astype("float32"), thinking=True,
                                     max_new_tokens=512))


def transcribe_mlx_audio(audio_path, model_id):
    from mlx_audio.stt.utils import load_model

    model = load_model(repo_or_local(model_id, MLX_ASR_REPOS[model_id]))
    result = model.generate(audio_path)
    raw = first_present(result, "text")
    pieces = first_present(result, "segments") or []
    segments = [s for s in (coerce_segment(p) for p in pieces) if s]
    if not segments:
        sentences = first_present(result, "sentences") or []
        segments = [s for s in (coerce_segment(p) for p in sentences) if s]
    raw_text = "" if raw is None else str(raw)
    if segments and raw_text.lstrip()[:1] in ("[", "{"):
        return " ".join(s["text"] for s in segments), segments
    return normalize_text(raw), segments


def run_asr(args, device):
    model_id = args.asr_model
    if model_id == "whisper-diarization":
        return transcribe_whisperx(args.audio, args.diarization_model, device)
    if model_id == "granite-speech-4-1-2b":
        return transcribe_granite(args.audio, device), [], []
    if model_id == "cohere-transcribe-03-2026":
        return transcribe_cohere(args.audio, device), [], []
    if model_id in GEMMA4_AUDIO_REPOS:
        return transcribe_gemma4_audio(args.audio, model_id), [], []
    if model_id in GEMMA4_MLX_AUDIO_REPOS:
        return transcribe_gemma4_mlx_audio(args.audio, model_id), [], []
    if model_id in HIGGS_AUDIO_V3_STT_REPOS:
        return transcribe_higgs_audio_v3_stt(args.audio, model_id, device), [], []
    if model_id in MLX_ASR_REPOS:
        text, segments = transcribe_mlx_audio(args.audio, model_id)
        return text, segments, []
    return "", [], []


# ---- diarization ------------------------------------------------------------------------------


def local_pyannote_3_1_config(folder):
    """The legacy pipeline's config pointed at its local subfolders; None when incomplete."""
    folder = Path(folder)
    parts = ("segmentation", "embedding")
    if not all(has_files(folder / p, ["config.yaml", "pytorch_model.bin"]) for p in parts):
        return None
    config = (folder / "config.yaml").read_text(encoding="utf-8")
    config = config.replace("segmentation: pyannote/segmentation-3.0",
                            "segmentation: " + json.dumps(str(folder / "segmentation")))
    config = config.replace("embedding: pyannote/wespeaker-voxceleb-resnet34-LM",
                            "embedding: " + json.dumps(str(folder / "embedding")))
    runtime = folder / ".wim-dax-runtime"
    runtime.mkdir(exist_ok=True)
    (runtime / "config.yaml").write_text(config, encoding="utf-8")
    return runtime


def tracks_to_turns(diarization, source_model_id):
    annotation = getattr(diarization, "speaker_diarization", diarization)
    if not hasattr(annotation, "itertracks"):
        raise SidecarFailure(f"Unsupported diarization output type: {type(diarization).__name__}")
    return [speaker_turn(str(label), to_ms(turn.start), to_ms(turn.end), None, source_model_id)
            for turn, _, label in annotation.itertracks(yield_label=True)]


def diarize_pyannote(audio_path, model_id, device):
    token = hf_token()
    if not token:
        raise SidecarFailure(f"{model_id} requires Hugging Face authentication")
    guard_lightning_checkpoints()
    torch = import_torch()
    from pyannote.audio import Pipeline

    source = repo_or_local(model_id, PYANNOTE_REPOS[model_id])
    if model_id == "pyannote-3-1" and Path(source).is_dir():
        runtime = local_pyannote_3_1_config(source)
        source = str(runtime / "config.yaml") if runtime else source
    try:
        pipeline = Pipeline.from_pretrained(source, token=token)
    except TypeError:
        pipeline = Pipeline.from_pretrained(source, use_auth_token=token)
    if device in ("cuda", "mps"):
        pipeline.to(torch.device(device))
    audio, rate = load_mono(audio_path)
    waveform = torch.from_numpy(audio.astype("float32")).unsqueeze(0)
    diarization = pipeline({"waveform": waveform, "sample_rate": rate,
                            "uri": Path(audio_path).stem})
    return tracks_to_turns(diarization, model_id)


def diarize_diarizen(audio_path):
    guard_lightning_checkpoints()
    import_torch()
    from diarizen.pipelines.inference import DiariZenPipeline

    root = speech_analysis_root()
    folder = root / DIARIZEN_ID if root else None
    needed = ["config.toml", "pytorch_model.bin", "plda/plda.npz", "plda/xvec_transform.npz"]
    if folder and has_files(folder, needed):
        embedding = folder / "wespeaker-voxceleb-resnet34-LM" / "pytorch_model.bin"
        if not embedding.exists():
            from huggingface_hub import hf_hub_download

            embedding = hf_hub_download("pyannote/wespeaker-voxceleb-resnet34-LM",
                                        "pytorch_model.bin")
        pipeline = DiariZenPipeline.from_pretrained(str(folder), embedding_model=str(embedding))
    else:
        pipeline = DiariZenPipeline.from_pretrained(DIARIZEN_REPO)
    return tracks_to_turns(pipeline(audio_path), DIARIZEN_ID)


def diarize_mlx_sortformer(audio_path, model_id):
    from mlx_audio.vad import load

    model = load(repo_or_local(model_id, MLX_DIARIZATION_REPOS[model_id]))
    pieces = []
    if model_id == "mlx-sortformer-4spk-v2-1" and hasattr(model, "generate_stream"):
        for chunk in model.generate_stream(audio_path, chunk_duration=5.0):
            pieces.extend(first_present(chunk, "segments") or [])
    else:
        result = model.generate(audio_path, threshold=0.5)
        pieces = first_present(result, "segments") or []
    return [t for t in (coerce_speaker_turn(p, model_id) for p in pieces) if t]


def tessaly_program():
    if os.environ.get("WIM_DAX_TESSALY_BIN"):
        return os.environ["WIM_DAX_TESSALY_BIN"]
    developer = Path.home() / ".local" / "share" / "tessaly" / "bin" / "tessaly"
    return str(developer) if developer.exists() else "tessaly"


def tessaly_model_dir():
    if os.environ.get("WIM_DAX_TESSALY_MODEL_DIR"):
        return os.environ["WIM_DAX_TESSALY_MODEL_DIR"]
    development = Path.cwd() / "resources" / "models" / "tessaly"
    if development.is_dir():
        return str(development)
    return str(Path.home() / ".cache" / "tessaly" / "models")


def diarize_tessaly_onnx(audio_path):
    done = subprocess.run(
        [tessaly_program(), "diarize", audio_path, "--model-dir", tessaly_model_dir(),
         "--format", "json", "--max-speakers", "20"],
        capture_output=True, text=True, timeout=900)
    if done.returncode != 0:
        detail = done.stderr.strip() or done.stdout.strip()
        raise SidecarFailure(f"tessaly ONNX diarization failed: {detail}")
    try:
        rows = json.loads(done.stdout)
    except json.JSONDecodeError as exc:
        raise SidecarFailure(f"tessaly ONNX diarization returned invalid JSON: {exc}")
    return [speaker_turn(str(row["speaker"]), to_ms(row["start"]), to_ms(row["end"]), None,
                         TESSALY_ID) for row in rows]


def run_diarization(args, device):
    model_id = args.diarization_model
    if model_id in PYANNOTE_REPOS:
        return diarize_pyannote(args.audio, model_id, device)
    if model_id == DIARIZEN_ID:
        return diarize_diarizen(args.audio)
    if model_id in MLX_DIARIZATION_REPOS:
        return diarize_mlx_sortformer(args.audio, model_id)
    if model_id == TESSALY_ID:
        return diarize_tessaly_onnx(args.audio)
    return None


# ---- emotion ----------------------------------------------------------------------------------


def emotion_from_scores(model_id, labels, scores):
    pairs = [(clean_emotion_label(label), float(score)) for label, score in zip(labels, scores)]
    pairs = [(label, score) for label, score in pairs if label != "unknown"]
    if not pairs:
        raise SidecarFailure(f"Emotion model '{model_id}' produced no usable scores")
    top_label, top_score = pairs[0]
    for label, score in pairs[1:]:
        if score > top_score:
            top_label, top_score = label, score
    return {
        "source_model_id": model_id,
        "top_label": top_label,
        "top_score": top_score,
        "scores": [{"label": label, "score": score} for label, score in pairs],
    }


def classify_emotion(audio_path, model_id):
    from funasr import AutoModel

    root = speech_analysis_root()
    folder = root / model_id if root else None
    if folder and has_files(folder, ["model.pt", "config.yaml", "configuration.json"]):
        source = str(folder)
    else:
        source = EMOTION_REPOS[model_id]
    model = AutoModel(model=source, device="cpu", disable_update=True)
    results = model.generate(audio_path, granularity="utterance", extract_embedding=False)
    if not results:
        raise SidecarFailure(f"Emotion model '{model_id}' returned no result")
    first = results[0]
    return emotion_from_scores(model_id, first.get("labels", []), first.get("scores", []))


def run_emotion(args):
    model_id = args.emotion_model
    if not model_id or model_id == "no_emotion":
        return None
    if model_id in EMOTION_REPOS:
        return classify_emotion(args.audio, model_id)
    raise SidecarFailure(f"Unknown emotion model '{model_id}'")


# ---- main -------------------------------------------------------------------------------------


def check_audio(path):
    import soundfile

    info = soundfile.info(path)
    if info.samplerate != SAMPLE_RATE:
        raise SidecarFailure(f"Expected a 16 kHz WAV from Wim Dax, got {info.samplerate} Hz")


def analyse(args):
    check_audio(args.audio)
    device = pick_device()
    text, segments, turns = run_asr(args, device)
    diarized = run_diarization(args, device)
    if diarized is not None:
        turns = diarized
    emotion = run_emotion(args)
    return {
        "ok": True,
        "text": text,
        "segments": segments,
        "speaker_turns": turns,
        "emotion": emotion,
        "device": "cpu" if args.asr_model == "whisper-diarization" and device != "cuda"
        else device,
    }


def main(argv=None):
    args = parse_args(argv)
    real_stdout = sys.stdout
    try:
        with contextlib.redirect_stdout(sys.stderr):
            result = analyse(args)
    except SidecarFailure as failure:
        fail(str(failure))
    real_stdout.write(json.dumps(result, ensure_ascii=False) + "\n")
    real_stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
