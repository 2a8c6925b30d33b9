#pragma once

// librosa's Slaney-scale mel filter bank for 16 kHz audio, with Slaney's area normalisation: for
// 400-sample frames, the values OpenAI's published Whisper filter table holds.

#include <vector>

namespace wim_dax::stt::engines::cpu_math {

// n_mels rows of fft_bins weights (bins 0 to the Nyquist frequency), row by row.
std::vector<float> slaney_mel_filters(int n_mels, int fft_bins);

}  // namespace wim_dax::stt::engines::cpu_math
