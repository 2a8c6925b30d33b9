# Fixture: the tokenizer load of the pinned KugelAudio module.
def load_tokenizer(AutoTokenizer, model_path, qwen_model):
    tokenizer = AutoTokenizer.from_pretrained(
            qwen_model, trust_remote_code=False
        )
    return tokenizer
