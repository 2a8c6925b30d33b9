#!/usr/bin/env python3
# DeepFilterNet enhancement of one audio file, run by Wim Dax inside its denoise runtime.
# Usage: denoise_sidecar.py --input IN.wav --output OUT.wav
import argparse
import sys


def parse_args(argv=None):
    parser = argparse.ArgumentParser(description="Wim Dax DeepFilterNet enhancement")
    parser.add_argument("--input", required=True)
    parser.add_argument("--output", required=True)
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_args(argv)
    from df.enhance import enhance, init_df, load_audio, save_audio

    model, state, _ = init_df(log_level="ERROR", log_file=None)
    audio, _ = load_audio(args.input, sr=state.sr())
    enhanced = enhance(model, state, audio)
    save_audio(args.output, enhanced, sr=state.sr())
    return 0


if __name__ == "__main__":
    sys.exit(main())
