#pragma once

// The mel filter bank a Whisper model was trained with: librosa's Slaney-scale filters for
// 16 kHz audio and 400-sample frames, the values OpenAI's published filter table holds.

#include <vector>

namespace wim_dax::stt::engines::whisper_ggml {

// n_mels rows of kFftBins weights, row by row.
std::vector<float> slaney_mel_filters(int n_mels);

}  // namespace wim_dax::stt::engines::whisper_ggml
