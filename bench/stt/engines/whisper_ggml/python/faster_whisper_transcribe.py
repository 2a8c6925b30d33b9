"""Transcribes a 16 kHz mono WAV file with faster-whisper and prints the text and the time
taken by the transcription (the model already loaded) as JSON.

Greedy decoding at temperature 0 without fallback, language "en", with timestamps, each window
conditioned on the text before it and no voice-activity filter: the settings of our Whisper and
of whisper.cpp in the same benchmark.

    python faster_whisper_transcribe.py --model DIR --wav FILE [--threads N]
"""

import argparse
import json
import sys
import time

from faster_whisper import WhisperModel, decode_audio


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("--wav", required=True)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--compute-type", default="int8")
    args = parser.parse_args()

    model = WhisperModel(args.model, device="cpu", compute_type=args.compute_type,
                         cpu_threads=args.threads, num_workers=1)
    audio = decode_audio(args.wav, sampling_rate=16000)
    started = time.monotonic()
    segments, _ = model.transcribe(audio, language="en", beam_size=1, best_of=1,
                                   temperature=0.0, condition_on_previous_text=True,
                                   without_timestamps=False, vad_filter=False)
    text = "".join(segment.text for segment in segments)  # the generator does the work
    seconds = time.monotonic() - started
    json.dump({"text": text, "seconds": seconds}, sys.stdout)


if __name__ == "__main__":
    main()
