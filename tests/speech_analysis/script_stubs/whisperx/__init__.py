# Stand-in for WhisperX; the tests do not transcribe with it.
