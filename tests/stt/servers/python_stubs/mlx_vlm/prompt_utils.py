import wim_dax_stub


def apply_chat_template(processor, config, prompt, **options):
    wim_dax_stub.record("mlx_vlm.apply_chat_template", prompt=prompt, **options)
    return prompt
