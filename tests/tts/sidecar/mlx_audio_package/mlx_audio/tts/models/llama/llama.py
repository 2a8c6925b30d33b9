# Fixture: the codec load of the pinned module.
def load_codec(SNAC):
    snac_model = SNAC.from_pretrained("mlx-community/snac_24khz").eval()
    return snac_model
