#pragma once

// The log-mel spectrogram Whisper reads: 25 ms Hann frames every 10 ms of 16 kHz audio with 30 s
// of silence appended, mel filters from the model file, log10, clamped to 8 below the maximum
// and scaled to about -1 .. 1.

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "stt/engines/cpu_math/thread_pool.h"

namespace wim_dax::stt::engines::whisper_ggml {

using cpu_math::ThreadPool;

inline constexpr int kSampleRate = 16000;
inline constexpr int kHopLength = 160;
inline constexpr int kFrameLength = 400;
inline constexpr int kChunkSeconds = 30;
inline constexpr int kChunkFrames = kChunkSeconds * kSampleRate / kHopLength;  // 3000

struct LogMel {
    int n_mel = 0;
    int n_len = 0;            // frames, the appended silence included
    int n_len_org = 0;        // frames that hold the audio itself
    std::vector<float> data;  // n_mel rows of n_len frames

    float at(int mel, int frame) const {
        return data[static_cast<std::size_t>(mel) * static_cast<std::size_t>(n_len) +
                    static_cast<std::size_t>(frame)];
    }
};

// `filters` holds n_mel rows of 201 weights. Fails when a sample is not a finite number or the
// audio is too long to index.
std::expected<LogMel, std::string> log_mel_spectrogram(std::span<const float> samples,
                                                       std::span<const float> filters, int n_mel,
                                                       ThreadPool& pool);

}  // namespace wim_dax::stt::engines::whisper_ggml
