# Fixture: the model table of the pinned recognition utilities.
MODEL_REMAPPING = {
    "whisper": "whisper",
}
