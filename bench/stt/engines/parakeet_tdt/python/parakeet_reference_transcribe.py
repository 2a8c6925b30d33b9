"""Transcribes a 16 kHz mono WAV file with the reference Parakeet (transformers' ParakeetForTDT
on torch, float32, the CPU) as the reference numbers were made, and prints the text and the time
taken (the model already loaded: features and greedy generate) as JSON.

    python parakeet_reference_transcribe.py --checkpoint DIR --wav FILE [--threads N]
"""

import torch
from transformers import AutoProcessor, ParakeetForTDT

import driver


def main():
    args = driver.arguments("--checkpoint")
    torch.set_num_threads(args.threads)
    processor = AutoProcessor.from_pretrained(args.checkpoint)
    model = ParakeetForTDT.from_pretrained(args.checkpoint, dtype=torch.float32).eval()

    def transcribe(samples):
        inputs = processor(samples, sampling_rate=16000, return_tensors="pt")
        with torch.inference_mode():
            out = model.generate(**inputs)
        return processor.batch_decode(out.sequences, skip_special_tokens=True)[0]

    driver.answer(transcribe, driver.samples_of(args.wav))


if __name__ == "__main__":
    main()
