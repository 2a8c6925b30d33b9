"""The managed model ids the stand-in runtime claims to serve."""
MANAGED_MODELS = [
    "openvoice",
    "chatterbox",
    "chatterbox-turbo",
    "chatterbox-multilingual",
    "kokoro-82m-v1.0",
    "xtts-v2",
    "supertonic-3",
]
