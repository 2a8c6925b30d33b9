# Stand-in for DeepFilterNet: the calls the denoise sidecar makes, on plain WAV files.
