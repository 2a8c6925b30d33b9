"""The Higgs model folder's own entry point, standing in for the real one."""
import wim_dax_stub


def transcribe(model, tokenizer, audio, rate, enable_thinking=False, max_new_tokens=512):
    wim_dax_stub.record(
        "transcribe",
        samples=len(audio),
        rate=rate,
        enable_thinking=enable_thinking,
        max_new_tokens=max_new_tokens,
    )
    return wim_dax_stub.scripted_output()
